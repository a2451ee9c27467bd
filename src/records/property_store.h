// The lasting marks a user gives the records of stored queries, kept in
// "Quarnel-Property.txt" one group per key value, and the date values and
// date texts they use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/result_set.h"

namespace quarnel {

inline constexpr const char* kPropertyStoreName = "Quarnel-Property.txt";
inline constexpr std::string_view kDateMask = "%dd.%mm.%yyyy";
// The stored text of UnlimitedVisibleTill.
inline constexpr const char* kUnlimitedVisibleTillText = "31.12.2034";

// The stored properties of one record, as they stand in a ResultRow.
struct RecordProperties {
    std::uint8_t Deleted = 0;
    std::uint8_t NoNotification = 0;
    std::int32_t VisibleTill = UnlimitedVisibleTill;
    std::int32_t HiddenTill = 0;
    std::uint8_t IfChanged = 0;
    std::int32_t Checksum = 0;
};

// Seconds from 1970 of a local wall-clock date and time counted as UTC;
// -1 when it is no calendar date or lies outside 01.01.1970 00:00:00 to
// 19.01.2038 03:14:07.
std::int32_t MakeDateValue(int year, int month, int day, int hour, int minute, int second);
inline constexpr std::int64_t kSecondsPerDay = 86400;
// The current local date and time as a date value; the last one that can
// be held once that lies behind.
std::int32_t TodayDateValue();

// The date text of a mask: %dd, %mm and %yyyy (any letter case) stand for
// day, month and year, zero-padded; every other character stands as it is.
std::string FormatDateText(std::string_view mask, std::int32_t value);
// Reads a date text by walking mask and text together: %dd and %mm take up
// to two digits, %yyyy up to four, any other mask character skips one
// character of the text. The time is 00:00:00; an empty text is 0.
std::int32_t ParseDateText(std::string_view mask, std::string_view text);
// Whether `text` is a calendar date written in the mask, as a list shows
// dates: %dd and %mm one or two digits, %yyyy four, every other character
// as it stands in the mask, nothing more. Its days since 01.01.1970 (before
// it: negative) go to `days`.
bool ReadMaskedDate(std::string_view mask, std::string_view text, std::int64_t& days);
// With kDateMask.
std::string FormatDateValue(std::int32_t value);
std::int32_t ParseDateValue(const std::string& text);

// The rows with their properties from the store, each row's visibility
// decided at the platform clock's present time.
ResultSet LoadRecordProperties(ResultSet results);
// Writes the rows whose PropertiesChanged is 1 into the store. False when
// the store could not be written (StoreNotWritableText says so).
bool SaveRecordProperties(const std::vector<ResultRow>& rows);
std::string StoreNotWritableText();
// The keys of edited rows that the save skips (they hold "]", CR or LF),
// each once, in row order.
std::vector<std::string> UnstorableEditedKeys(const std::vector<ResultRow>& rows);

}  // namespace quarnel
