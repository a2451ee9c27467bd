// Any bytes as a property store, with rows named by its groups and by the
// input itself: loading decides every row as the rules say, a save of some
// edited rows succeeds, and loading again gives the edited rows what was
// saved (a snooze only where one was set) and every other record what it had.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "config/key_value_file.h"
#include "core/app_state.h"
#include "db/result_set.h"
#include "fuzz_folder.h"
#include "fuzz_support.h"
#include "platform/os.h"
#include "platform/toolkit.h"
#include "records/property_store.h"
#include "records/visibility.h"

namespace quarnel::fuzz {
namespace {

// The group names that lines of the text would open.
void AddHeaderNames(std::string_view bytes, std::vector<std::string>& names, std::size_t limit) {
    std::size_t pos = 0;
    while (pos < bytes.size() && names.size() < limit) {
        std::size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            end = bytes.size();
        }
        std::string_view line = bytes.substr(pos, end - pos);
        pos = end + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        if (!line.empty() && line.front() == '[') {
            names.emplace_back(line.substr(1, line.find(']') - 1));
        }
    }
}

// Group names the input spells, keys cut from the input, the empty key, and
// the groups that a key written as a header as it stands would open, so
// that a planted line would be read; at most about 300 rows.
std::vector<std::string> KeysOf(std::string_view bytes) {
    std::vector<std::string> keys{"", "47"};
    AddHeaderNames(bytes, keys, 150);
    for (std::size_t at = 0; at < bytes.size() && keys.size() < 200; at += 7) {
        keys.emplace_back(bytes.substr(at, static_cast<unsigned char>(bytes[at]) % 13));
    }
    const std::size_t cut = keys.size();
    for (std::size_t i = 0; i < cut; ++i) {
        if (keys[i].find_first_of("]\r\n") != std::string::npos) {
            AddHeaderNames("[" + keys[i] + "]", keys, cut + 100);
        }
    }
    return keys;
}

ResultRow RowOf(const std::string& key, std::string_view bytes, std::size_t index) {
    ResultRow row;
    row.key = key;
    row.values = {std::string(bytes.substr(index % (bytes.size() + 1), 5)), key};
    row.VisibleTill = UnlimitedVisibleTill;
    row.ComputedChecksum = ComputedChecksumOf(row.values);
    return row;
}

std::uint8_t ByteAt(std::string_view bytes, std::size_t index) {
    return bytes.empty() ? 0 : static_cast<std::uint8_t>(bytes[index % bytes.size()]);
}

bool Storable(const std::string& key) {
    return key.find_first_of("]\r\n") == std::string::npos;
}

void CheckDecided(const std::vector<ResultRow>& rows, int count) {
    for (const ResultRow& row : rows) {
        Check(row.Visible == (DecideRowVisible(row, platform::LocalNow()) ? 1 : 0),
              "each row is decided by the rules");
    }
    Check(count == DisplayCount(rows, App().ShowHiddenRecords != 0),
          "the display count follows the rows");
}

}  // namespace
}  // namespace quarnel::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quarnel::fuzz::EnterOwnFolder("property-store");
    // A save that fails would ask for a message box: that is a finding.
    quarnel::platform::SetDialogHandler([](const quarnel::platform::DialogRequest& request) {
        std::fprintf(stderr, "broken: a save failed: %s\n", request.text.c_str());
        std::abort();
        return quarnel::platform::DialogAnswer{};
    });
    // 10.06.2020 12:00:00, so that stored dates fall on both sides of today.
    quarnel::platform::SetTestLocalTime(1591790400);
    return 0;
}

namespace quarnel::fuzz {

// The display count of loaded rows as a run takes it.
int Shown(const ResultSet& results) {
    return DisplayCount(results.rows, App().ShowHiddenRecords != 0);
}

}  // namespace quarnel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarnel;
    using namespace quarnel::fuzz;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    WriteFile(kPropertyStoreName, std::string(input));
    SetShowHiddenRecords(ByteAt(input, 3) & 1);

    ResultSet results;
    const std::vector<std::string> keys = KeysOf(input);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        results.rows.push_back(RowOf(keys[i], input, i));
    }
    results = LoadRecordProperties(std::move(results));
    CheckDecided(results.rows, Shown(results));
    Check(ReadFile(kPropertyStoreName) == input, "loading writes nothing");
    const std::vector<ResultRow> before = results.rows;

    // Every third row edited with marks from the input.
    std::vector<ResultRow>& rows = results.rows;
    for (std::size_t i = 0; i < rows.size(); i += 3) {
        ResultRow& row = rows[i];
        row.Deleted = ByteAt(input, i) & 1;
        row.NoNotification = ByteAt(input, i + 1) & 1;
        row.IfChanged = ByteAt(input, i + 2) & 1;
        row.VisibleTill = static_cast<std::int32_t>(1591790400 + (ByteAt(input, i) - 128) * kDay);
        if (ByteAt(input, i + 1) == 0xFF) {
            row.VisibleTill = -1;
        }
        // Snoozed on some rows, not on others, now and then with a non-date.
        const std::uint8_t snooze = ByteAt(input, i + 3);
        row.HiddenTill =
            snooze % 3 == 0 ? 0
            : snooze == 0xFE
                ? -1
                : DayStart(static_cast<std::int32_t>(1591790400 + (snooze - 128) * kDay));
        row.PropertiesChanged = 1;
    }
    const std::vector<ResultRow> saved = rows;
    Check(SaveRecordProperties(rows), "the save succeeds");

    // Load again from fresh rows.
    for (ResultRow& row : rows) {
        row = RowOf(row.key, input, static_cast<std::size_t>(&row - rows.data()));
    }
    results = LoadRecordProperties(std::move(results));
    CheckDecided(rows, Shown(results));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The last edited storable row of the same record decides what it holds.
        const ResultRow* last = nullptr;
        for (const ResultRow& edited : saved) {
            if (edited.PropertiesChanged == 1 && Storable(edited.key) &&
                edited.key == rows[i].key) {
                last = &edited;
            }
        }
        const ResultRow& expected = last != nullptr ? *last : before[i];
        Check(rows[i].Deleted == expected.Deleted, "Deleted holds");
        Check(rows[i].NoNotification == expected.NoNotification, "NoNotification holds");
        Check(rows[i].IfChanged == expected.IfChanged, "IfChanged holds");
        Check(rows[i].VisibleTill ==
                  (last != nullptr ? DayStart(expected.VisibleTill) : expected.VisibleTill),
              "VisibleTill holds as its day");
        const std::int32_t snoozed = expected.HiddenTill > 0 ? expected.HiddenTill : 0;
        Check(rows[i].HiddenTill == (last != nullptr ? snoozed : expected.HiddenTill),
              "a snooze holds, and only a snooze is stored");
        Check(rows[i].Checksum == (last != nullptr ? expected.ComputedChecksum : expected.Checksum),
              "the present checksum is stored");
    }
    return 0;
}
