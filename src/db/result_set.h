// A query run's result as read back from the result file, with each row's
// checksum over its non-key values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/run_report.h"

namespace quarnel {

// "Visible till" of a row without a stored date: 31.12.2034 00:00:00.
inline constexpr std::int32_t UnlimitedVisibleTill = 2051136000;

struct ResultRow {
    std::string key;                  // column 1
    std::vector<std::string> values;  // columns 2 to n
    std::uint8_t Deleted = 0;
    std::uint8_t NoNotification = 0;
    std::int32_t VisibleTill = 0;
    // Snoozed: hidden before this date value; 0 when not snoozed.
    std::int32_t HiddenTill = 0;
    std::uint8_t IfChanged = 0;
    std::int32_t Checksum = 0;
    std::int32_t ComputedChecksum = 0;
    std::int32_t PropertiesChanged = 0;
    std::int32_t Visible = 0;
};

struct ResultSet {
    std::int32_t ColumnCount = 0;
    std::vector<std::string> ResultColumnNames;
    std::vector<ResultRow> rows;  // in the order the data source delivered them
};

// The rows of the result file at `path`, as far as they go or until
// `report` asks to stop; nothing when the file cannot be opened
// (ResultFileOpenFailedText says so).
std::optional<ResultSet> ReadResultFile(const std::string& path, const RunReport& report = {});
// CRC-32 of the non-key values joined without a separator, as a signed
// number; 0 when they are all empty.
std::int32_t ComputedChecksumOf(const std::vector<std::string>& values);

}  // namespace quarnel
