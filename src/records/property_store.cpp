#include "records/property_store.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <unordered_map>

#include "config/key_value_file.h"
#include "config/key_value_groups.h"
#include "config/settings.h"
#include "platform/os.h"
#include "records/visibility.h"

namespace quarnel {

namespace {

constexpr std::int64_t kLastDateValue = std::numeric_limits<std::int32_t>::max();
// The store holds values from the database: like the settings, a new one
// is for its owner only. An existing one keeps its mode.
constexpr int kStoreMode = 0600;

// Key names as strings once, since every row reads them.
const std::string kField0 = "Field0";
const std::string kField1 = "Field1";
const std::string kDeleted = "Deleted";
const std::string kNoNotification = "NoNotification";
const std::string kVisibleTill = "VisibleTill";
const std::string kHiddenTill = "HiddenTill";
const std::string kIfChanged = "IfChanged";
const std::string kChecksum = "Checksum";
const std::string kZero = "0";
// No stored value can hold a line break.
const std::string kAbsent = "\n";
const std::string kUnlimitedText = kUnlimitedVisibleTillText;

enum class DateToken { None, Day, Month, Year };

struct TokenAt {
    DateToken token = DateToken::None;
    std::size_t length = 1;  // mask characters it takes
    int digits = 0;          // most digits it reads
};

bool FoldedStartsWith(std::string_view text, std::string_view lower) {
    if (text.size() < lower.size()) {
        return false;
    }
    for (std::size_t i = 0; i < lower.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != lower[i]) {
            return false;
        }
    }
    return true;
}

TokenAt MaskTokenAt(std::string_view mask) {
    if (FoldedStartsWith(mask, "%yyyy")) {
        return {DateToken::Year, 5, 4};
    }
    if (FoldedStartsWith(mask, "%dd")) {
        return {DateToken::Day, 3, 2};
    }
    if (FoldedStartsWith(mask, "%mm")) {
        return {DateToken::Month, 3, 2};
    }
    return {};
}

void AppendPadded(std::string& out, int number, int width) {
    const std::string digits = std::to_string(number);
    out.append(digits.size() < static_cast<std::size_t>(width) ? width - digits.size() : 0, '0');
    out += digits;
}

// One character of UTF-8 text, or one byte where the text is no UTF-8.
std::size_t CharacterLength(std::string_view text) {
    std::size_t length = 1;
    if (static_cast<unsigned char>(text[0]) >= 0xC0) {
        while (length < text.size() && length < 4 &&
               (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
            ++length;
        }
    }
    return length;
}

std::string FieldText(const ResultRow& row, std::size_t index) {
    if (index >= row.values.size()) {
        return {};
    }
    std::string text = row.values[index];
    for (char& c : text) {
        if (c == '\r' || c == '\n') {
            c = '\x01';
        }
    }
    return text;
}

// Such a key names a group that never reads back as the same name, and
// written as it stands it would plant lines for other records.
bool KeyCannotBeStored(const std::string& key) {
    return key.find_first_of("]\r\n") != std::string::npos;
}

RecordProperties ReadRecordProperties(const KeyValueGroup& group) {
    RecordProperties stored;
    stored.Deleted = static_cast<std::uint8_t>(ParseInteger(GroupValue(group, kDeleted, kZero)));
    stored.NoNotification =
        static_cast<std::uint8_t>(ParseInteger(GroupValue(group, kNoNotification, kZero)));
    stored.VisibleTill = ParseDateValue(GroupValue(group, kVisibleTill, kUnlimitedText));
    stored.HiddenTill = ParseDateValue(GroupValue(group, kHiddenTill, ""));
    stored.IfChanged =
        static_cast<std::uint8_t>(ParseInteger(GroupValue(group, kIfChanged, kZero)));
    stored.Checksum = ParseInteger(GroupValue(group, kChecksum, kZero));
    return stored;
}

void SetRecordProperties(ResultRow& row, const RecordProperties& properties) {
    row.Deleted = properties.Deleted;
    row.NoNotification = properties.NoNotification;
    row.VisibleTill = properties.VisibleTill;
    row.HiddenTill = properties.HiddenTill;
    row.IfChanged = properties.IfChanged;
    row.Checksum = properties.Checksum;
}

void WriteRecordProperties(KeyValueGroup& group, const ResultRow& row) {
    SetGroupValue(group, kField0, FieldText(row, 0));
    SetGroupValue(group, kField1, FieldText(row, 1));
    SetGroupValue(group, kDeleted, FormatInteger(row.Deleted));
    SetGroupValue(group, kNoNotification, FormatInteger(row.NoNotification));
    SetGroupValue(group, kVisibleTill, FormatDateValue(row.VisibleTill));
    // Only a snoozed record gets the key, so every other record is stored as
    // it always was. A stored snooze that the row no longer holds (another
    // row of the same record was saved after it) is emptied: that reads as none.
    if (row.HiddenTill > 0) {
        SetGroupValue(group, kHiddenTill, FormatDateValue(row.HiddenTill));
    } else if (GroupValue(group, kHiddenTill, kAbsent) != kAbsent) {
        SetGroupValue(group, kHiddenTill, "");
    }
    SetGroupValue(group, kIfChanged, FormatInteger(row.IfChanged));
    SetGroupValue(group, kChecksum, FormatInteger(row.ComputedChecksum));
}

}  // namespace

std::int32_t MakeDateValue(int year, int month, int day, int hour, int minute, int second) {
    using namespace std::chrono;
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        return -1;
    }
    const year_month_day date{std::chrono::year{year},
                              std::chrono::month{static_cast<unsigned>(month)},
                              std::chrono::day{static_cast<unsigned>(day)}};
    if (!date.ok()) {
        return -1;
    }
    const std::int64_t value =
        static_cast<std::int64_t>(sys_days{date}.time_since_epoch().count()) * kSecondsPerDay +
        hour * 3600 + minute * 60 + second;
    if (value < 0 || value > kLastDateValue) {
        return -1;
    }
    return static_cast<std::int32_t>(value);
}

std::int32_t TodayDateValue() {
    const std::int64_t now = platform::LocalNow();
    return static_cast<std::int32_t>(now < 0 ? 0 : (now > kLastDateValue ? kLastDateValue : now));
}

std::string FormatDateText(std::string_view mask, std::int32_t value) {
    using namespace std::chrono;
    const year_month_day date{floor<days>(sys_seconds{seconds{value}})};
    std::string out;
    for (std::size_t i = 0; i < mask.size();) {
        const TokenAt at = MaskTokenAt(mask.substr(i));
        switch (at.token) {
            case DateToken::Day:
                AppendPadded(out, static_cast<int>(static_cast<unsigned>(date.day())), 2);
                break;
            case DateToken::Month:
                AppendPadded(out, static_cast<int>(static_cast<unsigned>(date.month())), 2);
                break;
            case DateToken::Year:
                AppendPadded(out, static_cast<int>(date.year()), 4);
                break;
            case DateToken::None:
                out += mask[i];
                break;
        }
        i += at.length;
    }
    return out;
}

std::int32_t ParseDateText(std::string_view mask, std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    int day = 0;
    int month = 0;
    int year = 0;
    for (std::size_t i = 0; i < mask.size();) {
        const TokenAt at = MaskTokenAt(mask.substr(i));
        if (at.token == DateToken::None) {
            // One character of the mask skips one of the text.
            if (!text.empty()) {
                text.remove_prefix(CharacterLength(text));
            }
            i += CharacterLength(mask.substr(i));
            continue;
        }
        int number = 0;
        for (int n = 0;
             n < at.digits && !text.empty() && text.front() >= '0' && text.front() <= '9'; ++n) {
            number = number * 10 + (text.front() - '0');
            text.remove_prefix(1);
        }
        (at.token == DateToken::Day ? day : at.token == DateToken::Month ? month : year) = number;
        i += at.length;
    }
    return MakeDateValue(year, month, day, 0, 0, 0);
}

bool ReadMaskedDate(std::string_view mask, std::string_view text, std::int64_t& days) {
    using namespace std::chrono;
    int numbers[3] = {0, 0, 0};  // day, month, year
    for (std::size_t i = 0; i < mask.size();) {
        const TokenAt at = MaskTokenAt(mask.substr(i));
        if (at.token == DateToken::None) {
            if (text.empty() || text.front() != mask[i]) {
                return false;
            }
            text.remove_prefix(1);
            ++i;
            continue;
        }
        int count = 0;
        int number = 0;
        while (count < at.digits && !text.empty() && text.front() >= '0' && text.front() <= '9') {
            number = number * 10 + (text.front() - '0');
            text.remove_prefix(1);
            ++count;
        }
        if (count == 0 || (at.token == DateToken::Year && count < at.digits)) {
            return false;
        }
        numbers[at.token == DateToken::Day ? 0 : at.token == DateToken::Month ? 1 : 2] = number;
        i += at.length;
    }
    const year_month_day date{year{numbers[2]}, month{static_cast<unsigned>(numbers[1])},
                              day{static_cast<unsigned>(numbers[0])}};
    if (!text.empty() || numbers[2] == 0 || !date.ok()) {
        return false;
    }
    days = sys_days{date}.time_since_epoch().count();
    return true;
}

std::string FormatDateValue(std::int32_t value) {
    return FormatDateText(kDateMask, value);
}

std::int32_t ParseDateValue(const std::string& text) {
    return ParseDateText(kDateMask, text);
}

// Only the groups of the rows are read, in one pass over the store, so a
// large store costs about one read of its bytes.
ResultSet LoadRecordProperties(ResultSet results) {
    std::vector<ResultRow>& rows = results.rows;
    if (rows.empty()) {
        return results;
    }
    KeyValueGroups groups;
    for (const ResultRow& row : rows) {
        groups.try_emplace(row.key);
    }
    if (!ReadKeyValueGroups(kPropertyStoreName, groups)) {
        for (ResultRow& row : rows) {
            SetRecordProperties(row, RecordProperties{});
            row.Visible = 1;
        }
        return results;
    }
    for (ResultRow& row : rows) {
        // A missing group reads as the defaults without a look at its keys.
        const KeyValueGroup& group = groups.find(row.key)->second;
        SetRecordProperties(row, group.found ? ReadRecordProperties(group) : RecordProperties{});
    }
    DecideVisibility(rows, platform::LocalNow());
    return results;
}

std::string StoreNotWritableText() {
    return FileNotWritableText(kPropertyStoreName);
}

// The old store streams into the new one and only the edited records'
// groups are rewritten, so a save costs about one copy of the file.
bool SaveRecordProperties(const std::vector<ResultRow>& rows) {
    if (rows.empty()) {
        return true;
    }
    // The edited rows of each record in row order, the records in the order
    // of their first edited row.
    std::vector<std::string> keys;
    std::unordered_map<std::string, std::vector<const ResultRow*>> edits;
    for (const ResultRow& row : rows) {
        if (row.PropertiesChanged != 1 || KeyCannotBeStored(row.key)) {
            continue;
        }
        auto [entry, added] = edits.try_emplace(row.key);
        if (added) {
            keys.push_back(row.key);
        }
        entry->second.push_back(&row);
    }
    // A store that exists but does not open is never started anew: that
    // would drop every record stored in it.
    return RewriteKeyValueGroups(
        kPropertyStoreName, keys,
        [&edits](const std::string& key, KeyValueGroup& group) {
            for (const ResultRow* row : edits.at(key)) {
                WriteRecordProperties(group, *row);
            }
        },
        kStoreMode);
}

std::vector<std::string> UnstorableEditedKeys(const std::vector<ResultRow>& rows) {
    std::vector<std::string> keys;
    for (const ResultRow& row : rows) {
        if (row.PropertiesChanged == 1 && KeyCannotBeStored(row.key) &&
            std::find(keys.begin(), keys.end(), row.key) == keys.end()) {
            keys.push_back(row.key);
        }
    }
    return keys;
}

}  // namespace quarnel
