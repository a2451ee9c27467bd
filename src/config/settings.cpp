#include "config/settings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "config/key_value_file.h"
#include "platform/os.h"
#include "platform/rect.h"

namespace quarnel {

namespace {

constexpr char kKeyText[] = "Wk8#pQ2v!Lr5@Zt9$Hm3%Xc7&Jn1*Bf6(Ds4)Gy0+Ev2=Ua8";
static_assert(sizeof(kKeyText) - 1 == 48);

// The file holds the database password.
constexpr int kSettingsFileMode = 0600;

constexpr const char* kGuiGroup = "GUI";
constexpr const char* kColumnWidthsKey = "Message_Resultgrid_Columns";
constexpr const char* kSelectionGroup = "Selection";
constexpr const char* kPasswordHexPrefix = "hex:";
constexpr int kInitialFirstColumnWidth = 28;
constexpr int kFallbackColumnWidth = 100;
constexpr int kLargestColumnWidth = 4096;

constexpr const char* kMissingFileText =
    "Die Datei 'Quarnel.ini' wurde nicht gefunden!\r"
    "Bitte die Einstellungen vornehmen und speichern.";
constexpr const char* kNotWritableHead = "Die Datei '";
constexpr const char* kNotWritableTail = "' kann nicht geschrieben werden!";
constexpr const char* kVersionGroup = "Ini-Version";
constexpr const char* kVersionKey = "Ini-Version";
// How many backups of settings files of other layouts may pile up.
constexpr int kMostBackups = 100;

enum class Kind {
    Plain,     // number as decimal text, or text with its line breaks encoded
    Password,  // scrambled with the key text
    Version,   // read as found; always written as the current layout
};

template <typename Record>
struct Row {
    const char* group;  // query rows: the group is "Selection" + slot
    const char* key;
    std::variant<int Record::*, std::string Record::*> field;
    const char* fallback;  // taken when the key is missing
    Kind kind = Kind::Plain;
    const char* version0_group = nullptr;  // where a file without "Ini-Version" keeps the key
    // A number below `lowest` reads as the fallback, one above `highest` as `highest`.
    int lowest = std::numeric_limits<int>::min();
    int highest = std::numeric_limits<int>::max();
};

using P = ProgramSettings;
constexpr const char* kProgram = "Programsettings";
constexpr const char* kDatabase = "Database";

// Load and save walk these rows in this order. "Ini-Version" comes first:
// the rows that follow depend on it.
constexpr Row<P> kSettingRows[] = {
    {kVersionGroup, kVersionKey, &P::IniVersion, "0", Kind::Version},
    {kDatabase, "DBName", &P::DBName, "DBNAME"},
    {kDatabase, "DBUser", &P::DBUser, "USERNAME"},
    {kDatabase, "DBPassword", &P::DBPassword, " ", Kind::Password},
    {kDatabase, "MaxNumRows", &P::MaxNumRows, "10000", Kind::Plain, nullptr, kRowLimitLowest,
     kRowLimitHighest},
    {kProgram, "MessageAlwaysOnTop", &P::MessageAlwaysOnTop, "1", Kind::Plain, kDatabase},
    {kProgram, "ScanAtStart", &P::ScanAtStart, "0", Kind::Plain, kDatabase},
    {kProgram, "MinimizeAtQuit", &P::MinimizeAtQuit, "0", Kind::Plain, kDatabase},
    {kProgram, "AskBeforeQuit", &P::AskBeforeQuit, "1", Kind::Plain, kDatabase},
    {kProgram, "SaveGUISettingsAtEnd", &P::SaveGUISettingsAtEnd, "1", Kind::Plain, kDatabase},
    {kProgram, "AutoColumnWidth", &P::AutoColumnWidth, "0", Kind::Plain, kDatabase},
    {kProgram, "MoreInstances", &P::MoreInstances, "0", Kind::Plain, kDatabase},
    {kProgram, "UsePlugin", &P::UsePlugin, "0", Kind::Plain, kDatabase},
    {kProgram, "PluginFile", &P::PluginFile, "", Kind::Plain, kDatabase},
    {kProgram, "DesktopNotification", &P::DesktopNotification, "1"},
    {"NoGUIsettings", "UseOwnClearList", &P::UseOwnClearList, "0"},
    {"NoGUIsettings", "FeedbackFromRowxOn", &P::FeedbackFromRowxOn, "100"},
};

using Q = QueryDefinition;
constexpr Row<Q> kQueryRows[] = {
    {kSelectionGroup, "Description", &Q::Description, ""},
    {kSelectionGroup, "QueryActive", &Q::QueryActive, "0"},
    {kSelectionGroup, "Minutes", &Q::Minutes, "0"},
    {kSelectionGroup, "Messagestring", &Q::Messagestring, ""},
    {kSelectionGroup, "Selectstring1", &Q::Selectstring1, ""},
    {kSelectionGroup, "Selectstring2", &Q::Selectstring2, ""},
    {kSelectionGroup, "Fromstring", &Q::Fromstring, ""},
    {kSelectionGroup, "Wherestring", &Q::Wherestring, ""},
};

// The "GUI" keys of one window are its prefix followed by "_X", "_Y",
// "_Width" and "_Height".
struct WindowRow {
    const char* prefix;
    WindowPlace fields;
    platform::Rect fallback;
    MinimumSize minimum;
};

// Checked in this order after loading; the main window comes first.
constexpr WindowRow kWindowRows[] = {
    {"Main", kMainPlace, {10, 10, 300, 70}, kMainMinimum},
    {"Settings", kSettingsPlace, {10, 10, 600, 300}, kSettingsMinimum},
    {"Message", kMessagePlace, {10, 10, 600, 300}, kMessageMinimum},
};

// A value cannot hold a line break. CR LF is stored as the bytes 01 01, a
// lone CR as 01 02, a lone LF as 01 03 and the byte 01 itself as 01 04, so
// every text reads back as it was written.
constexpr std::pair<std::string_view, std::string_view> kLineBreakCodes[] = {
    {"\r\n", "\x01\x01"},
    {"\r", "\x01\x02"},
    {"\n", "\x01\x03"},
    {"\x01", "\x01\x04"},
};

std::string EncodeLineBreaks(std::string_view text) {
    std::string stored;
    stored.reserve(text.size());
    while (!text.empty()) {
        const auto* code = std::find_if(std::begin(kLineBreakCodes), std::end(kLineBreakCodes),
                                        [&](const auto& c) { return text.starts_with(c.first); });
        if (code != std::end(kLineBreakCodes)) {
            stored += code->second;
            text.remove_prefix(code->first.size());
        } else {
            stored += text.front();
            text.remove_prefix(1);
        }
    }
    return stored;
}

std::string DecodeLineBreaks(std::string_view stored) {
    std::string text;
    text.reserve(stored.size());
    while (!stored.empty()) {
        const auto* code =
            std::find_if(std::begin(kLineBreakCodes), std::end(kLineBreakCodes),
                         [&](const auto& c) { return stored.starts_with(c.second); });
        if (code != std::end(kLineBreakCodes)) {
            text += code->first;
            stored.remove_prefix(code->second.size());
        } else {
            text += stored.front();
            stored.remove_prefix(1);
        }
    }
    return text;
}

bool IsPrintableAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// A password of printable ASCII scrambles into bytes 80-FF only and is stored
// as it is. Any other password could scramble into a NUL, a line break or a
// leading blank, so it is stored as "hex:" followed by the scrambled bytes in
// hexadecimal; that prefix can never begin a scrambled printable password.
std::string EncodePassword(const std::string& password) {
    const std::string key = kKeyText;
    const std::string scrambled = ScrambleText(password + key, key);
    if (IsPrintableAscii(password)) {
        return scrambled;
    }
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::string stored = kPasswordHexPrefix;
    for (const unsigned char byte : scrambled) {
        stored += kDigits[byte >> 4];
        stored += kDigits[byte & 0x0F];
    }
    return stored;
}

// The bytes behind a "hex:" value, or false when it is not one.
bool DecodeHex(std::string_view stored, std::string& bytes) {
    const std::string_view prefix = kPasswordHexPrefix;
    if (!stored.starts_with(prefix) || (stored.size() - prefix.size()) % 2 != 0) {
        return false;
    }
    bytes.clear();
    for (std::size_t i = prefix.size(); i < stored.size(); i += 2) {
        unsigned value = 0;
        const char* first = stored.data() + i;
        const auto result = std::from_chars(first, first + 2, value, 16);
        if (result.ec != std::errc() || result.ptr != first + 2) {
            return false;
        }
        bytes += static_cast<char>(value);
    }
    return true;
}

std::string DecodePassword(const std::string& stored) {
    const std::string key = kKeyText;
    std::string scrambled;
    if (!DecodeHex(stored, scrambled)) {
        scrambled = stored;
    }
    const std::string plain = ScrambleText(scrambled, key);
    if (plain.size() < key.size()) {
        return {};
    }
    return plain.substr(0, plain.size() - key.size());
}

std::string GroupFor(const char* group, int slot) {
    return slot < 0 ? std::string(group) : group + FormatInteger(slot);
}

// `slot` is -1 for the rows of ProgramSettings.
template <typename Record>
void LoadRow(Record& record, const Row<Record>& row, const char* group, int slot) {
    SelectGroup(GroupFor(group, slot));
    const std::string stored = row.kind == Kind::Password ? ReadByteValue(row.key, row.fallback)
                                                          : ReadValue(row.key, row.fallback);
    if (const auto* number = std::get_if<int Record::*>(&row.field)) {
        const int value = ParseInteger(stored);
        record.*(*number) = value < row.lowest    ? ParseInteger(row.fallback)
                            : value > row.highest ? row.highest
                                                  : value;
    } else {
        const auto text = std::get<std::string Record::*>(row.field);
        record.*text =
            row.kind == Kind::Password ? DecodePassword(stored) : DecodeLineBreaks(stored);
    }
}

template <typename Record>
void SaveRow(const Record& record, const Row<Record>& row, int slot) {
    SelectGroup(GroupFor(row.group, slot));
    if (row.kind == Kind::Version) {
        WriteValue(row.key, FormatInteger(kCurrentIniVersion));
    } else if (const auto* number = std::get_if<int Record::*>(&row.field)) {
        WriteValue(row.key, FormatInteger(record.*(*number)));
    } else if (const auto text = std::get<std::string Record::*>(row.field);
               row.kind == Kind::Password) {
        WriteByteValue(row.key, EncodePassword(record.*text));
    } else {
        WriteValue(row.key, EncodeLineBreaks(record.*text));
    }
}

std::string KeyOf(const WindowRow& row, const char* suffix) {
    return std::string(row.prefix) + suffix;
}

// Keeps a window reachable on the primary display and at least its minimum size.
void FitOnDisplay(ProgramSettings& s, const WindowRow& row, const platform::Rect& display) {
    int& x = s.*row.fields.x;
    int& y = s.*row.fields.y;
    int& width = s.*row.fields.width;
    int& height = s.*row.fields.height;
    if (std::int64_t{x} + width < 0 || x > display.width) {
        x = 0;
    }
    if (std::int64_t{y} + height < 0 || y > display.height) {
        y = 0;
    }
    if (width < row.minimum.width || width > display.width) {
        width = row.minimum.width;
    }
    if (height < row.minimum.height || height > display.height) {
        height = row.minimum.height;
    }
}

// Up to five "#"-separated fields; a missing, empty or out-of-range field
// gives the fallback width.
std::array<int, kColumnWidthCount> ParseColumnWidths(std::string_view text) {
    std::array<int, kColumnWidthCount> widths{};
    for (int& width : widths) {
        const std::size_t end = std::min(text.find('#'), text.size());
        const std::string_view field = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const std::int32_t value = ParseInteger(std::string(field));
        width = field.empty() || value < 0 || value > kLargestColumnWidth ? kFallbackColumnWidth
                                                                          : value;
    }
    return widths;
}

std::string FormatColumnWidths(const std::array<int, kColumnWidthCount>& widths) {
    std::string text;
    for (const int width : widths) {
        text += FormatInteger(width) + "#";
    }
    return text;
}

void LoadWindowGeometry(ProgramSettings& s, const platform::Rect& display) {
    SelectGroup(kGuiGroup);
    for (const WindowRow& row : kWindowRows) {
        s.*row.fields.x = ParseInteger(ReadValue(KeyOf(row, "_X"), FormatInteger(row.fallback.x)));
        s.*row.fields.y = ParseInteger(ReadValue(KeyOf(row, "_Y"), FormatInteger(row.fallback.y)));
        s.*row.fields.width =
            ParseInteger(ReadValue(KeyOf(row, "_Width"), FormatInteger(row.fallback.width)));
        s.*row.fields.height =
            ParseInteger(ReadValue(KeyOf(row, "_Height"), FormatInteger(row.fallback.height)));
    }
    for (const WindowRow& row : kWindowRows) {
        FitOnDisplay(s, row, display);
    }
    s.Message_Resultgrid_Columns = ParseColumnWidths(ReadValue(kColumnWidthsKey, ""));
}

// Whoever can write the file could make the user run their code with the
// next double click.
IgnoredPluginChoice DropUntrustedPluginChoice(ProgramSettings& s, platform::FileTrust trust) {
    if (trust == platform::FileTrust::Own || (s.UsePlugin == 0 && s.PluginFile.empty())) {
        return IgnoredPluginChoice::None;
    }
    s.UsePlugin = 0;
    s.PluginFile.clear();
    return trust == platform::FileTrust::OtherOwner ? IgnoredPluginChoice::OtherOwner
                                                    : IgnoredPluginChoice::WritableByOthers;
}

// The layout of the open document, as loading reads it.
int DocumentLayout() {
    SelectGroup(kVersionGroup);
    return ParseInteger(ReadValue(kVersionKey, "0"));
}

// "Quarnel_ini.bak", then "Quarnel_ini-2.bak", "Quarnel_ini-3.bak", ...
std::string BackupName(int number) {
    return number == 1 ? std::string(kSettingsBackupName)
                       : "Quarnel_ini-" + std::to_string(number) + ".bak";
}

// Copies the settings file as it stands to a backup. No backup is ever
// overwritten: the copy takes the first free name, unless a backup already
// holds these very bytes (the one a conversion made just before). `name`
// is the backup's name; an empty file needs none.
bool BackUpSettingsFile(std::string& name) {
    name = kSettingsBackupName;
    std::string bytes;
    if (!platform::ReadFile(kSettingsFileName, bytes)) {
        return false;
    }
    if (bytes.empty()) {
        name.clear();
        return true;
    }
    for (int number = 1; number <= kMostBackups; ++number) {
        name = BackupName(number);
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::symlink_status(name, error);
        if (status.type() == std::filesystem::file_type::not_found) {
            return platform::CopyFile(kSettingsFileName, name);
        }
        std::string kept;
        if (std::filesystem::is_regular_file(status) && platform::ReadFile(name, kept) &&
            kept == bytes) {
            return true;
        }
    }
    return false;
}

}  // namespace

// An interval below one minute would fire on every tick and starve the
// higher slots, so it is scheduled as one minute; the stored text stays.
int IntervalSeconds(int minutes) {
    const std::int64_t seconds = std::int64_t{std::max(minutes, 1)} * 60;
    return static_cast<int>(std::min<std::int64_t>(seconds, std::numeric_limits<int>::max()));
}

std::string QueryLabel(int slot) {
    std::string number = std::to_string(slot + 1);
    if (number.size() < 3) {
        number.insert(0, 3 - number.size(), '0');
    }
    return number + ": " + Settings().queries.at(static_cast<std::size_t>(slot)).Description;
}

void ResetCountdowns() {
    for (QueryDefinition& query : Settings().queries) {
        if (query.QueryActive == 1) {
            query.SecondsLeft = IntervalSeconds(query.Minutes);
        }
    }
}

const char* const kPasswordKeyText = kKeyText;

ProgramSettings& Settings() {
    static ProgramSettings settings;
    return settings;
}

void SetInitialSettings() {
    ProgramSettings& s = Settings();
    s = ProgramSettings{};
    s.MessageAlwaysOnTop = 1;
    s.AutoColumnWidth = 1;
    s.AskBeforeQuit = 1;
    s.DesktopNotification = 1;
    s.MaxNumRows = kRowLimitDefault;
    s.Message_Resultgrid_Columns[0] = kInitialFirstColumnWidth;
}

SettingsLoad LoadSettings(const platform::Rect& display) {
    ProgramSettings& s = Settings();
    if (!OpenKeyValueFile(kSettingsFileName)) {
        CloseKeyValueFile();
        return {false, kMissingFileText, IgnoredPluginChoice::None};
    }
    for (const Row<P>& row : kSettingRows) {
        const bool old_layout = s.IniVersion == 0 && row.version0_group != nullptr;
        LoadRow(s, row, old_layout ? row.version0_group : row.group, -1);
    }
    LoadWindowGeometry(s, display);
    for (int slot = 0; slot < QuerySlotCount; ++slot) {
        QueryDefinition& query = s.queries[slot];
        for (const Row<Q>& row : kQueryRows) {
            LoadRow(query, row, row.group, slot);
        }
        query.SecondsLeft = IntervalSeconds(query.Minutes);
    }
    const IgnoredPluginChoice ignored = DropUntrustedPluginChoice(s, KeyValueFileTrust());
    CloseKeyValueFile();
    return {true, "", ignored};
}

SettingsSave SaveSettings() {
    const ProgramSettings& s = Settings();
    const SettingsSave not_writable{SaveOutcome::NotWritable,
                                    FileNotWritableText(kSettingsFileName)};
    // A file of any layout is edited, so that the groups, keys and comments
    // this program does not know stay where they stand. A file that exists
    // but cannot be opened is never started anew.
    const bool edit = OpenKeyValueFile(kSettingsFileName);
    if (!edit && !CreateKeyValueFile(kSettingsFileName, kSettingsFileMode)) {
        return not_writable;
    }
    // The file is read as it is now: an earlier save may have changed it.
    const int layout = edit ? DocumentLayout() : kCurrentIniVersion;
    // Another program version may need the file as it was.
    std::string backup;
    if (layout != kCurrentIniVersion && !BackUpSettingsFile(backup)) {
        CloseKeyValueFile();
        return {SaveOutcome::NoBackup, "Die Sicherungskopie '" + backup +
                                           "' kann nicht angelegt werden!\nDie Datei '" +
                                           kSettingsFileName + "' wird deshalb nicht gespeichert."};
    }
    const bool with_password = !s.DBPassword.empty();
    if (with_password) {
        KeepKeyValueFilePrivate();
    }
    for (const Row<P>& row : kSettingRows) {
        SaveRow(s, row, -1);
        // Without a version the file kept this key in another group: it moves.
        if (layout == 0 && row.version0_group != nullptr) {
            SelectGroup(row.version0_group);
            RemoveValue(row.key);
        }
    }
    for (int slot = 0; slot < QuerySlotCount; ++slot) {
        for (const Row<Q>& row : kQueryRows) {
            SaveRow(s.queries[slot], row, slot);
        }
    }
    if (!CloseKeyValueFile()) {
        return not_writable;
    }
    // The backup of a conversion may hold an older password.
    if (with_password) {
        platform::MakeFilePrivate(kSettingsBackupName);
        if (!backup.empty()) {
            platform::MakeFilePrivate(backup);
        }
    }
    return {};
}

SettingsSave SaveWindowGeometry(const std::optional<platform::Rect>& main_window) {
    const ProgramSettings& s = Settings();
    const SettingsSave not_writable{SaveOutcome::NotWritable,
                                    FileNotWritableText(kSettingsFileName)};
    if (!OpenKeyValueFile(kSettingsFileName) &&
        !CreateKeyValueFile(kSettingsFileName, kSettingsFileMode)) {
        return not_writable;
    }
    SelectGroup(kGuiGroup);
    for (const WindowRow& row : kWindowRows) {
        platform::Rect geometry{s.*row.fields.x, s.*row.fields.y, s.*row.fields.width,
                                s.*row.fields.height};
        if (row.fields.x == kMainPlace.x) {
            if (!main_window) {
                continue;
            }
            geometry = *main_window;
        }
        WriteValue(KeyOf(row, "_X"), FormatInteger(geometry.x));
        WriteValue(KeyOf(row, "_Y"), FormatInteger(geometry.y));
        WriteValue(KeyOf(row, "_Width"), FormatInteger(geometry.width));
        WriteValue(KeyOf(row, "_Height"), FormatInteger(geometry.height));
    }
    WriteValue(kColumnWidthsKey, FormatColumnWidths(s.Message_Resultgrid_Columns));
    if (!CloseKeyValueFile()) {
        return not_writable;
    }
    return {};
}

std::string FileNotWritableText(const std::string& file_name) {
    return kNotWritableHead + file_name + kNotWritableTail;
}

bool AnyQueryActive() {
    const auto& queries = Settings().queries;
    return std::any_of(queries.begin(), queries.end(),
                       [](const QueryDefinition& q) { return q.QueryActive == 1; });
}

std::string ScrambleText(const std::string& text, const std::string& key) {
    if (key.empty()) {
        return text;
    }
    std::string result = text;
    for (std::size_t i = 0; i < result.size(); ++i) {
        result[i] = static_cast<char>(result[i] ^ ~key[i % key.size()]);
    }
    return result;
}

}  // namespace quarnel
