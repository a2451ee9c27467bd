/*
 * Tests how the program's settings are loaded from the settings file and saved back to it:
 * defaults, clamping of damaged values, old and newer layouts, backups, file modes, password
 * scrambling and the outcomes of saves that fail. Settings() is shared program state: each test
 * resets it to the start values, and Load writes a file, resets again and calls LoadSettings
 * against a fixed 1280×1024 display. Saves edit the existing file in place and keep what the
 * program does not know. Stored reads a single key back through the whole-document reader, and
 * Mode reads the file's permission bits.
 */
#include "config/settings.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/key_value_file.h"
#include "platform/os.h"
#include "support/workspace.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::WriteBytes;

// The primary display that windows are fitted into.
constexpr platform::Rect kDisplay{0, 0, 1280, 1024};

class SettingsTest : public testing::Workspace {
protected:
    void SetUp() override {
        Workspace::SetUp();
        // Earlier tests change the shared settings, so every test begins from the start values.
        SetInitialSettings();
    }

    // Starts from the initial values and loads `ini` as "Quarnel.ini".
    static SettingsLoad Load(const std::string& ini) {
        WriteBytes(kSettingsFileName, ini);
        // The reset comes after the file is written, so that values missing from `ini` come from
        // the load's rules rather than from an earlier case in the same test.
        SetInitialSettings();
        return LoadSettings(kDisplay);
    }

    static std::string Stored(const std::string& group, const std::string& key) {
        OpenKeyValueFile(kSettingsFileName);
        SelectGroup(group);
        // "<missing>" is returned for an absent key, which lets tests show that a key was removed
        // or never written.
        std::string value = ReadValue(key, "<missing>");
        CloseKeyValueFile();
        return value;
    }

    static fs::perms Mode() {
        // Masking keeps only the permission bits, so the comparisons ignore anything else in the
        // status.
        return fs::status(kSettingsFileName).permissions() & fs::perms::mask;
    }
};

// The stored form of a printable password, computed from the format's rule.
std::string ExpectedScrambled(const std::string& password) {
    // The key is appended to the password before scrambling. For an empty password every stored
    // byte is key[i] ^ ~key[i], which is 0xFF, giving the 48 0xFF bytes of a fresh save.
    const std::string key = kPasswordKeyText;
    std::string text = password + key;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The key repeats by i % key.size(), so a password longer than the key wraps around onto
        // its start again.
        text[i] = static_cast<char>(text[i] ^ ~key[i % key.size()]);
    }
    return text;
}

// With no file, the load reports it, changes no start value and creates no file.
TEST_F(SettingsTest, MissingFileKeepsStartValuesAndSaysSo) {
    const SettingsLoad loaded = LoadSettings(kDisplay);

    EXPECT_FALSE(loaded.found);
    // The two sentences of the message are separated by a lone CR.
    EXPECT_EQ(loaded.text,
              "Die Datei 'Quarnel.ini' wurde nicht gefunden!\r"
              "Bitte die Einstellungen vornehmen und speichern.");
    EXPECT_EQ(loaded.ignored_plugin, IgnoredPluginChoice::None);
    const ProgramSettings& s = Settings();
    EXPECT_EQ(s.MessageAlwaysOnTop, 1);
    EXPECT_EQ(s.AutoColumnWidth, 1);
    EXPECT_EQ(s.AskBeforeQuit, 1);
    EXPECT_EQ(s.DesktopNotification, 1);
    EXPECT_EQ(s.SaveGUISettingsAtEnd, 0);
    // A row limit of 0 would fetch nothing: the start value is the default.
    EXPECT_EQ(s.MaxNumRows, 10000);
    EXPECT_EQ(s.FeedbackFromRowxOn, 0);
    EXPECT_EQ(s.Main_Width, 0);
    EXPECT_EQ(s.Message_Resultgrid_Columns, (std::array<int, 5>{28, 0, 0, 0, 0}));
    EXPECT_EQ(s.DBName, "");
    EXPECT_EQ(s.IniVersion, 0);
    // All query slots start inactive.
    EXPECT_FALSE(AnyQueryActive());
    EXPECT_FALSE(fs::exists(kSettingsFileName));
}

// Keys missing from an existing file get the file layout's defaults, which differ from the start
// values. For example, Main_Width goes from 0 to 305 and FeedbackFromRowxOn from 0 to 100.
TEST_F(SettingsTest, FileWithOnlyTheVersionGivesTheDefaults) {
    const SettingsLoad loaded = Load("[Ini-Version]\r\nIni-Version = 2\r\n");

    EXPECT_TRUE(loaded.found);
    EXPECT_EQ(loaded.text, "");
    const ProgramSettings& s = Settings();
    EXPECT_EQ(s.IniVersion, 2);
    EXPECT_EQ(s.Main_Width, 305);
    EXPECT_EQ(s.Main_X, 10);
    EXPECT_EQ(s.Main_Y, 10);
    EXPECT_EQ(s.Main_Height, 75);
    EXPECT_EQ(s.Settings_X, 10);
    EXPECT_EQ(s.Settings_Width, 600);
    EXPECT_EQ(s.Settings_Height, 345);
    EXPECT_EQ(s.Message_Y, 10);
    EXPECT_EQ(s.Message_Width, 600);
    EXPECT_EQ(s.Message_Height, 300);
    EXPECT_EQ(s.Message_Resultgrid_Columns, (std::array<int, 5>{100, 100, 100, 100, 100}));
    EXPECT_EQ(s.DBName, "DBNAME");
    EXPECT_EQ(s.DBUser, "USERNAME");
    EXPECT_EQ(s.DBPassword, "");
    EXPECT_EQ(s.MaxNumRows, 10000);
    EXPECT_EQ(s.FeedbackFromRowxOn, 100);
    EXPECT_EQ(s.MessageAlwaysOnTop, 1);
    EXPECT_EQ(s.AskBeforeQuit, 1);
    EXPECT_EQ(s.SaveGUISettingsAtEnd, 1);
    EXPECT_EQ(s.AutoColumnWidth, 0);  // the file's default, not the start value
    EXPECT_EQ(s.DesktopNotification, 1);
    EXPECT_EQ(s.queries[0].Description, "");
    EXPECT_FALSE(AnyQueryActive());
}

TEST_F(SettingsTest, ColumnWidthsFallBackTo100) {
    struct Case {
        const char* stored;
        std::array<int, 5> widths;
    };
    // The stored list is split at '#' into five widths. A missing entry, or a value outside
    // 0..4096, gives 100. A present entry is read by its leading number: "x" gives 0, "9px" gives
    // 9, and "+7" and " 8" are accepted. Entries past the fifth are ignored. So "28#-5#5000##x#"
    // gives 28, 100 (negative), 100 (over 4096), 100 (empty) and 0.
    const Case cases[] = {
        {"28#-5#5000##x#", {28, 100, 100, 100, 0}}, {"1#2#3#4#5#6#7#", {1, 2, 3, 4, 5}},
        {"0#4096#4097", {0, 4096, 100, 100, 100}},  {"40", {40, 100, 100, 100, 100}},
        {"+7# 8#9px#", {7, 8, 9, 100, 100}},
    };
    for (const Case& c : cases) {
        Load(std::string("[Ini-Version]\r\nIni-Version = 2\r\n[GUI]\r\n"
                         "Message_Resultgrid_Columns = ") +
             c.stored + "\r\n");
        EXPECT_EQ(Settings().Message_Resultgrid_Columns, c.widths) << c.stored;
    }
}

TEST_F(SettingsTest, WindowGeometryIsFittedToTheDisplay) {
    const platform::Rect d = kDisplay;
    struct Case {
        const char* window;
        platform::Rect stored;
        platform::Rect loaded;
    };
    // Reading the cases: a window wholly before the display on an axis is moved to 0 on it (-400 +
    // 300 < 0, so x becomes 0), while one that still reaches into it stays (-400 + 500 > 0). A
    // start at the display's far edge stays, and one past it sends both coordinates to 0. Sizes
    // below a minimum are raised to it: Main 305, Settings 440×345, Message 600×170. A size larger
    // than the display, and values whose sums overflow int, give 0,0 with size 305×75.
    const std::vector<Case> cases = {
        {"Main", {-400, 5, 500, 100}, {-400, 5, 500, 100}},
        {"Main", {-400, 5, 300, 100}, {0, 5, 305, 100}},
        {"Main", {20, -150, 400, 100}, {20, 0, 400, 100}},
        {"Main", {d.width, d.height, 400, 100}, {d.width, d.height, 400, 100}},
        {"Main", {d.width + 1, d.height + 1, 400, 100}, {0, 0, 400, 100}},
        {"Main", {0, 0, d.width + 1, d.height + 1}, {0, 0, 305, 75}},
        {"Main", {0, 0, d.width, d.height}, {0, 0, d.width, d.height}},
        {"Main", {-2000000000, -2000000000, -2000000000, -2000000000}, {0, 0, 305, 75}},
        {"Main", {2000000000, 2000000000, 2000000000, 2000000000}, {0, 0, 305, 75}},
        {"Settings", {30, 40, 439, 344}, {30, 40, 440, 345}},
        {"Settings", {30, 40, 440, 345}, {30, 40, 440, 345}},
        {"Message", {30, 40, 599, 169}, {30, 40, 600, 170}},
        {"Message", {-700, -400, 600, 170}, {0, 0, 600, 170}},
    };
    for (const Case& c : cases) {
        const std::string w = c.window;
        Load("[Ini-Version]\r\nIni-Version = 2\r\n[GUI]\r\n" + w + "_X = " +
             std::to_string(c.stored.x) + "\r\n" + w + "_Y = " + std::to_string(c.stored.y) +
             "\r\n" + w + "_Width = " + std::to_string(c.stored.width) + "\r\n" + w +
             "_Height = " + std::to_string(c.stored.height) + "\r\n");
        const ProgramSettings& s = Settings();
        // Each window's four settings fields are gathered into one Rect so that every case
        // compares the same way.
        const platform::Rect got =
            w == "Main" ? platform::Rect{s.Main_X, s.Main_Y, s.Main_Width, s.Main_Height}
            : w == "Settings"
                ? platform::Rect{s.Settings_X, s.Settings_Y, s.Settings_Width, s.Settings_Height}
                : platform::Rect{s.Message_X, s.Message_Y, s.Message_Width, s.Message_Height};
        const std::string label =
            w + " " + std::to_string(c.stored.x) + "," + std::to_string(c.stored.y) + " " +
            std::to_string(c.stored.width) + "x" + std::to_string(c.stored.height);
        EXPECT_EQ(got.x, c.loaded.x) << label;
        EXPECT_EQ(got.y, c.loaded.y) << label;
        EXPECT_EQ(got.width, c.loaded.width) << label;
        EXPECT_EQ(got.height, c.loaded.height) << label;
    }
}

TEST_F(SettingsTest, QueriesLoadWithTheirIntervalAndActiveState) {
    Load(
        "[Ini-Version]\r\nIni-Version = 2\r\n"
        "[Selection0]\r\nMinutes = 100000000\r\n"
        "[Selection1]\r\nMinutes = -100000000\r\n"
        "[Selection9]\r\nDescription = Offene Aufträge\r\nQueryActive = 1\r\nMinutes = 5\r\n"
        "[Selection10]\r\nDescription = jenseits der Slots\r\n");
    const auto& q = Settings().queries;
    // 100000000 minutes is 6e9 seconds, which does not fit an int, so the countdown is capped at
    // INT_MAX.
    EXPECT_EQ(q[0].SecondsLeft, INT_MAX);
    // Below one minute counts as one minute.
    EXPECT_EQ(q[1].SecondsLeft, 60);
    EXPECT_EQ(q[9].Description, "Offene Aufträge");
    // Five minutes become 300 seconds.
    EXPECT_EQ(q[9].SecondsLeft, 300);
    EXPECT_TRUE(AnyQueryActive());

    // Load resets to the start values first, so with slot 9 switched off no slot stays active.
    Load("[Ini-Version]\r\nIni-Version = 2\r\n[Selection9]\r\nQueryActive = 0\r\n");
    EXPECT_FALSE(AnyQueryActive());
}

// A file without an [Ini-Version] group is read in the old layout. There, AskBeforeQuit,
// UsePlugin, PluginFile and MaxNumRows are read from [Database].
TEST_F(SettingsTest, Version0FileIsReadInTheOldLayoutAndItsKeysMoveOnSaving) {
    const std::string old_file =
        "[Database]\r\nDBName = alt\r\nAskBeforeQuit = 0\r\nUsePlugin = 1\r\n"
        "PluginFile = melden.so\r\nMaxNumRows = 55\r\nNochWas = 1\r\n"
        "[Programsettings]\r\nAskBeforeQuit = 1\r\nMessageAlwaysOnTop = 0\r\n"
        "[GUI]\r\nMain_X = 20\r\n; Kommentar\r\n[Fremd]\r\nSchluessel = Wert\r\n";
    Load(old_file);
    const ProgramSettings& s = Settings();
    EXPECT_EQ(s.IniVersion, 0);
    EXPECT_EQ(s.AskBeforeQuit, 0);
    EXPECT_EQ(s.UsePlugin, 1);
    EXPECT_EQ(s.PluginFile, "melden.so");
    EXPECT_EQ(s.MessageAlwaysOnTop, 1);  // "Programsettings" is not read in this layout
    EXPECT_EQ(s.MaxNumRows, 55);
    EXPECT_EQ(s.Main_X, 20);
    EXPECT_EQ(s.DesktopNotification, 1);

    ASSERT_TRUE(SaveSettings());
    // Saving converts the file but not the in-memory version number.
    EXPECT_EQ(Settings().IniVersion, 0);
    // The backup holds the old file byte for byte.
    EXPECT_EQ(ReadBytes(kSettingsBackupName), old_file);
    EXPECT_EQ(Stored("Ini-Version", "Ini-Version"), "2");
    EXPECT_EQ(Stored("Programsettings", "AskBeforeQuit"), "0");
    EXPECT_EQ(Stored("Programsettings", "MessageAlwaysOnTop"), "1");
    EXPECT_EQ(Stored("Programsettings", "PluginFile"), "melden.so");
    EXPECT_EQ(Stored("Programsettings", "DesktopNotification"), "1");
    EXPECT_EQ(Stored("Database", "DBName"), "alt");
    // Keys that moved to [Programsettings] are removed from [Database], while the unknown NochWas
    // stays there.
    EXPECT_EQ(Stored("Database", "AskBeforeQuit"), "<missing>");
    EXPECT_EQ(Stored("Database", "PluginFile"), "<missing>");
    EXPECT_EQ(Stored("Database", "NochWas"), "1");
    EXPECT_EQ(Stored("GUI", "Main_X"), "20");
    EXPECT_EQ(Stored("Fremd", "Schluessel"), "Wert");
    EXPECT_NE(ReadBytes(kSettingsFileName).find("Main_X = 20\r\n; Kommentar\r\n"),
              std::string::npos);

    // Still version 0 in memory, but the file is of this layout now: the
    // next save edits it and makes no further backup.
    Load(ReadBytes(kSettingsFileName));
    // Reloaded from the new layout, the moved keys give the same values.
    EXPECT_EQ(Settings().AskBeforeQuit, 0);
    EXPECT_EQ(Settings().MaxNumRows, 55);
    Settings().IniVersion = 0;
    ASSERT_TRUE(SaveSettings());
    // Only the one backup exists, so the second save made no numbered backup.
    EXPECT_EQ(platform::ListFiles(".", "Quarnel*"),
              (std::vector<std::string>{"Quarnel.ini", "Quarnel_ini.bak"}));
    EXPECT_EQ(Stored("Fremd", "Schluessel"), "Wert");
}

// The default is 1, so a save that wrote the default instead of the loaded 0 would switch
// notifications back on after a reload.
TEST_F(SettingsTest, DesktopNotificationSwitchedOffStaysOff) {
    Load("[Ini-Version]\r\nIni-Version = 2\r\n[Programsettings]\r\nDesktopNotification = 0\r\n");
    EXPECT_EQ(Settings().DesktopNotification, 0);
    SaveSettings();
    EXPECT_EQ(Stored("Programsettings", "DesktopNotification"), "0");
    Load(ReadBytes(kSettingsFileName));
    EXPECT_EQ(Settings().DesktopNotification, 0);
}

// What this program does not know stays where it stands, in a file of an
// older or a newer layout too; such a file is backed up first.
TEST_F(SettingsTest, EveryLayoutIsEditedInPlaceAndAnotherBackedUpFirst) {
    // Only version 2 is the current layout. Versions 1, none (read as version 0) and 3 are each
    // backed up before the edit.
    for (const char* version_line : {"Ini-Version = 2", "Ini-Version = 1", "", "Ini-Version = 3"}) {
        SCOPED_TRACE(version_line);
        // The backup from the previous iteration is removed, so each version is checked for making
        // its own backup.
        fs::remove(kSettingsBackupName);
        const std::string original =
            std::string("; Kopf\r\n[Ini-Version]\r\n") + version_line +
            "\r\n[Fremd]\r\n; Kommentar\r\nSchluessel = Wert\r\n"
            "[GUI]\r\nMain_X = 33\r\n[Database]\r\nDBName = alt\r\nExtra = bleibt\r\n"
            "[Selection3]\r\nNeu = ja\r\nDescription = Alt\r\n";
        Load(original);
        Settings().DBName = "neu";
        ASSERT_TRUE(SaveSettings());

        const std::string file = ReadBytes(kSettingsFileName);
        // The header comment, the unknown group with its comment and the unknown Extra key all
        // stay where they were. Only the version line and DBName change.
        EXPECT_TRUE(
            file.starts_with("; Kopf\r\n[Ini-Version]\r\nIni-Version = 2\r\n[Fremd]\r\n"
                             "; Kommentar\r\nSchluessel = Wert\r\n[GUI]\r\nMain_X = 33\r\n"
                             "[Database]\r\nDBName = neu\r\nExtra = bleibt\r\n"))
            << file;
        // Inside the query group, the unknown key Neu stays in front of Description.
        EXPECT_NE(file.find("[Selection3]\r\nNeu = ja\r\nDescription = Alt\r\n"), std::string::npos)
            << file;
        if (std::string(version_line) == "Ini-Version = 2") {
            EXPECT_FALSE(fs::exists(kSettingsBackupName));
        } else {
            EXPECT_EQ(ReadBytes(kSettingsBackupName), original);
        }
    }
}

// A backup holding another file is never overwritten; where no backup can
// be made, the file is left as it is and the save says why.
TEST_F(SettingsTest, BackupsAreKeptAndAFailedBackupWritesNothing) {
    // The layout is newer than version 2, so the save backs the file up first.
    const std::string newer = "[Ini-Version]\r\nIni-Version = 3\r\n[Zukunft]\r\nx = 1\r\n";
    Load(newer);
    WriteBytes(kSettingsBackupName, "aelter");
    WriteBytes("Quarnel_ini-2.bak", "noch aelter");
    // The backup holds the file's old password: it becomes private too.
    fs::permissions(kSettingsFileName, fs::perms::owner_read | fs::perms::owner_write |
                                           fs::perms::group_read | fs::perms::others_read);
    Settings().DBPassword = "geheim";
    ASSERT_TRUE(SaveSettings());
    EXPECT_EQ(ReadBytes(kSettingsBackupName), "aelter");
    EXPECT_EQ(ReadBytes("Quarnel_ini-2.bak"), "noch aelter");
    // The base name and "-2" are taken, so the backup goes to the first free numbered name, "-3".
    // Neither existing backup is touched.
    EXPECT_EQ(ReadBytes("Quarnel_ini-3.bak"), newer);
    // Writing the password narrows the new backup to owner read and write, like the file.
    EXPECT_EQ(fs::status("Quarnel_ini-3.bak").permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Stored("Zukunft", "x"), "1");

    const std::string changed = newer + "y = 2\r\n";
    Load(changed);
    // The outcome is declared outside the block so that it is still there after the folder is
    // writable again.
    SettingsSave save;
    {
        testing::WriteProtected sealed(".");
        if (!sealed.Sealed()) {
            // The test is skipped where the folder cannot be made read-only.
            GTEST_SKIP() << "the folder cannot be sealed here";
        }
        // The base name, -2 and -3 are now all taken, so the backup would be "-4". That backup
        // cannot be created in the sealed folder.
        save = SaveSettings();
    }
    EXPECT_EQ(ReadBytes(kSettingsFileName), changed);
    EXPECT_EQ(save.outcome, SaveOutcome::NoBackup);
    EXPECT_EQ(save.text,
              "Die Sicherungskopie 'Quarnel_ini-4.bak' kann nicht angelegt werden!\nDie Datei "
              "'Quarnel.ini' wird deshalb nicht gespeichert.");
}

TEST_F(SettingsTest, FreshSaveWritesGroupsAndKeysInTheirOrder) {
    // No file is loaded, so the start values are the ones written, for example FeedbackFromRowxOn
    // = 0 rather than the layout default of 100.
    LoadSettings(kDisplay);  // no file
    ProgramSettings& s = Settings();
    s.DBName = "Lager";
    s.MaxNumRows = 500;
    s.Settings_X = 7;
    s.Message_Height = 222;
    s.Message_Resultgrid_Columns = {28, 1, 2, 3, 4};
    s.queries[3].Description = "Offene Aufträge";
    s.queries[3].QueryActive = 1;
    s.queries[3].Minutes = 15;
    SaveSettings();
    // SaveSettings writes no [GUI] group; this call appends it after the query groups.
    SaveWindowGeometry(std::nullopt);

    std::string expected =
        "[Ini-Version]\r\nIni-Version = 2\r\n"
        "[Database]\r\nDBName = Lager\r\nDBUser = \r\nDBPassword = " +
        std::string(48, '\xFF') +
        "\r\nMaxNumRows = 500\r\n"
        "[Programsettings]\r\nMessageAlwaysOnTop = 1\r\nScanAtStart = 0\r\n"
        "MinimizeAtQuit = 0\r\nAskBeforeQuit = 1\r\nSaveGUISettingsAtEnd = 0\r\n"
        "AutoColumnWidth = 1\r\nMoreInstances = 0\r\nUsePlugin = 0\r\nPluginFile = \r\n"
        "DesktopNotification = 1\r\n"
        "[NoGUIsettings]\r\nUseOwnClearList = 0\r\nFeedbackFromRowxOn = 0\r\n";
    // Every query slot is written with all its keys, including the empty ones, in one fixed order.
    for (int slot = 0; slot < QuerySlotCount; ++slot) {
        const bool third = slot == 3;
        expected += "[Selection" + std::to_string(slot) +
                    "]\r\nDescription = " + (third ? "Offene Aufträge" : "") +
                    "\r\nQueryActive = " + (third ? "1" : "0") +
                    "\r\nMinutes = " + (third ? "15" : "0") +
                    "\r\nMessagestring = \r\nSelectstring1 = \r\nSelectstring2 = \r\n"
                    "Fromstring = \r\nWherestring = \r\n";
    }
    // No place of the main window: its values are not written.
    expected +=
        "[GUI]\r\nSettings_X = 7\r\nSettings_Y = 0\r\nSettings_Width = 0\r\n"
        "Settings_Height = 0\r\nMessage_X = 0\r\nMessage_Y = 0\r\nMessage_Width = 0\r\n"
        "Message_Height = 222\r\nMessage_Resultgrid_Columns = 28#1#2#3#4#\r\n";
    EXPECT_EQ(ReadBytes(kSettingsFileName), expected);
}

TEST_F(SettingsTest, PasswordsReadBackExactly) {
    const std::string key = kPasswordKeyText;
    ASSERT_EQ(key.size(), 48u);
    // Bytes that scramble into a NUL, a CR, an LF and a blank at the start.
    const auto to = [&](std::size_t at, char result) {
        // This solves b ^ ~key[at] = result for b. The returned byte therefore scrambles to
        // `result` at position `at`.
        return static_cast<char>(~key[at] ^ result);
    };
    // The stored form of this password starts with a blank, a NUL, a CR and an LF, which the line
    // format could otherwise trim or split.
    const std::string awkward{to(0, ' '), to(1, '\0'), to(2, '\r'), to(3, '\n'), 'x'};
    struct Case {
        std::string password;
        bool printable;
    };
    // Only printable passwords have their stored form checked; the others are checked for round
    // trip alone.
    const std::vector<Case> cases = {
        {"geheim", true},
        {"", true},
        {"  mit Blanks = ; [x] ", true},
        {std::string(130, '~'), true},
        {awkward, false},
        {"Pässwörd€", false},
        {"Tab\tund\r\nZeile", false},
        {std::string(1, '\0') + "nul", false},
    };
    // A UTF-8 file stores each scrambled byte as the character of its number.
    const auto as_characters = [](const std::string& bytes) {
        std::string text;
        for (const unsigned char byte : bytes) {
            if (byte < 0x80) {
                text += static_cast<char>(byte);
            } else {
                // A byte from 0x80 to 0xFF becomes two bytes. For example, 0xFF becomes 0xC3 (0xC0
                // | 3) followed by 0xBF (0x80 | 0x3F).
                text += static_cast<char>(0xC0 | (byte >> 6));
                text += static_cast<char>(0x80 | (byte & 0x3F));
            }
        }
        return text;
    };
    for (const std::string mark : {"", "\xEF\xBB\xBF"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE((mark.empty() ? "plain: " : "UTF-8: ") + c.password);
            Load(mark + "[Ini-Version]\r\nIni-Version = 2\r\n");
            Settings().DBPassword = c.password;
            ASSERT_TRUE(SaveSettings());
            const std::string file = ReadBytes(kSettingsFileName);
            // The UTF-8 mark of the loaded file is kept, or stays absent.
            ASSERT_TRUE(file.starts_with(mark));
            if (c.printable) {
                const std::string scrambled = ExpectedScrambled(c.password);
                EXPECT_NE(file.find("\r\nDBPassword = " +
                                    (mark.empty() ? scrambled : as_characters(scrambled)) + "\r\n"),
                          std::string::npos);
            }
            SetInitialSettings();
            // The reload reads the saved file itself, not a new copy of it.
            LoadSettings(kDisplay);
            EXPECT_EQ(Settings().DBPassword, c.password);
            EXPECT_EQ(Settings().MaxNumRows, 10000);  // the file's lines stayed whole
        }
    }
}

TEST_F(SettingsTest, ShortOrMissingStoredPasswordIsEmpty) {
    // Stored texts shorter than the 48-byte key give an empty password. Forty-seven 0xFF bytes are
    // one byte short of an empty password's stored form.
    const std::string cases[] = {
        "[Database]\r\nDBPassword = abc\r\n",
        "[Database]\r\nDBPassword =\r\n",
        "[Database]\r\nDBPassword = hex:4142\r\n",
        "[Database]\r\nDBPassword = " + std::string(47, '\xFF') + "\r\n",
        "[Database]\r\n",
    };
    for (const std::string& database : cases) {
        Load("[Ini-Version]\r\nIni-Version = 2\r\n" + database);
        EXPECT_EQ(Settings().DBPassword, "") << database;
    }
}

TEST_F(SettingsTest, LineBreaksInTextsSurviveTheFile) {
    QueryDefinition& q = Settings().queries[2];
    q.Wherestring = "a = 1\r\nAND b = 2";
    q.Messagestring = "Zeile 1\r\nZeile 2\r\n";
    // A lone LF, a lone CR, a literal \x01\x01 and a CR CR LF run are all in one text. They all
    // read back exactly, so the stored form must tell a written \x01\x01 apart from an encoded
    // line break.
    q.Description = "x\ny\rz\x01\x01w\r\r\n";
    q.Fromstring = "t1\r\n\r\nt2";
    Settings().DBName = "Quelle\n2";
    SaveSettings();

    // In the file, each CR LF of a query text is stored as \x01\x01.
    EXPECT_EQ(Stored("Selection2", "Wherestring"),
              "a = 1\x01\x01"
              "AND b = 2");
    EXPECT_EQ(Stored("Selection2", "Messagestring"), "Zeile 1\x01\x01Zeile 2\x01\x01");
    // A slot's key that was never set is still written, with an empty value.
    EXPECT_EQ(Stored("Selection2", "Selectstring1"), "");

    SetInitialSettings();
    LoadSettings(kDisplay);
    const QueryDefinition& loaded = Settings().queries[2];
    EXPECT_EQ(loaded.Wherestring, "a = 1\r\nAND b = 2");
    EXPECT_EQ(loaded.Messagestring, "Zeile 1\r\nZeile 2\r\n");
    EXPECT_EQ(loaded.Description, "x\ny\rz\x01\x01w\r\r\n");
    EXPECT_EQ(loaded.Fromstring, "t1\r\n\r\nt2");
    EXPECT_EQ(Settings().DBName, "Quelle\n2");

    // A WHERE text written by hand in the stored form.
    Load("[Ini-Version]\r\nIni-Version = 2\r\n[Selection0]\r\nWherestring = x > 1\x01\x01y\r\n");
    // A stored \x01\x01 is read back as CR LF.
    EXPECT_EQ(Settings().queries[0].Wherestring, "x > 1\r\ny");
}

TEST_F(SettingsTest, FileIsCreatedPrivateAndItsModeNeverWidened) {
    SaveSettings();
    // A newly created file gets owner read and write only, whichever save creates it.
    EXPECT_EQ(Mode(), fs::perms::owner_read | fs::perms::owner_write);
    fs::remove(kSettingsFileName);
    SaveWindowGeometry(std::nullopt);
    EXPECT_EQ(Mode(), fs::perms::owner_read | fs::perms::owner_write);

    const fs::perms shared = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    for (const char* version : {"2", "0"}) {
        Load(std::string("[Ini-Version]\r\nIni-Version = ") + version + "\r\n");
        // A wider mode set by hand is kept through both saves, whatever the layout.
        fs::permissions(kSettingsFileName, shared);
        SaveSettings();
        EXPECT_EQ(Mode(), shared) << version;
        SaveWindowGeometry(std::nullopt);
        EXPECT_EQ(Mode(), shared) << version;
    }
}

TEST_F(SettingsTest, WritingAPasswordMakesTheFileAndItsBackupPrivate) {
    const fs::perms rw = fs::perms::owner_read | fs::perms::owner_write;
    const fs::perms shared = rw | fs::perms::group_read | fs::perms::others_read;
    Load("[Ini-Version]\r\nIni-Version = 2\r\n");
    WriteBytes(kSettingsBackupName, "[Database]\r\nDBPassword = alt\r\n");
    fs::permissions(kSettingsFileName, shared);
    fs::permissions(kSettingsBackupName, shared);
    const auto backup_mode = [] {
        return fs::status(kSettingsBackupName).permissions() & fs::perms::mask;
    };

    // Without a password to write, neither the file's mode nor the backup's mode is narrowed.
    ASSERT_TRUE(SaveSettings());  // no password, nothing to hide
    EXPECT_EQ(Mode(), shared);
    EXPECT_EQ(backup_mode(), shared);
    Settings().DBPassword = "geheim";
    ASSERT_TRUE(SaveSettings());
    EXPECT_EQ(Mode(), rw);
    // Writing the password narrows both modes, because the backup holds an earlier password.
    EXPECT_EQ(backup_mode(), rw);
}

TEST_F(SettingsTest, FileThatCannotBeWrittenIsLeftAloneAndTheSaveSaysSo) {
    const std::string not_written = "Die Datei 'Quarnel.ini' kann nicht geschrieben werden!";
    for (const char* version : {"2", "1"}) {
        for (const testing::WriteObstacle obstacle : testing::WriteObstacles()) {
            SCOPED_TRACE(std::string("version ") + version + ", " + ObstacleName(obstacle));
            // remove_all is used because a Folder obstacle in the previous iteration left a
            // directory at this path.
            fs::remove_all(kSettingsFileName);
            const std::string original = std::string("[Ini-Version]\r\nIni-Version = ") + version +
                                         "\r\n[Fremd]\r\nx = 1\r\n";
            Load(original);
            Settings().DBName = "neu";
            {
                testing::BlockedFile blocked(kSettingsFileName, obstacle);
                ASSERT_TRUE(blocked.Blocked());
                for (const SettingsSave& save :
                     {SaveSettings(), SaveWindowGeometry(platform::Rect{1, 2, 300, 80})}) {
                    EXPECT_EQ(save.outcome, SaveOutcome::NotWritable);
                    EXPECT_EQ(save.text, not_written);
                }
            }
            if (obstacle == testing::WriteObstacle::Folder) {
                EXPECT_TRUE(fs::is_directory(kSettingsFileName));
            } else {
                EXPECT_EQ(ReadBytes(kSettingsFileName), original);
            }
            // No hidden temporary file is left behind after the failed saves.
            EXPECT_EQ(platform::ListFiles(".", ".*"), std::vector<std::string>{});
        }
    }
}

TEST_F(SettingsTest, FolderThatTakesNoNewFileGetsTheSettingsRewrittenInPlace) {
    Load("[Ini-Version]\r\nIni-Version = 2\r\n[Fremd]\r\nx = 1\r\n");
    {
        testing::WriteProtected sealed(".");
        if (!sealed.Sealed()) {
            GTEST_SKIP() << "the folder cannot be sealed here";
        }
        Settings().DBName = "neu";
        ASSERT_TRUE(SaveSettings());
        // With no new file possible in the folder, both kinds of save rewrite the existing file in
        // place.
        ASSERT_TRUE(SaveWindowGeometry(platform::Rect{5, 6, 400, 90}));
    }
    EXPECT_EQ(Stored("Database", "DBName"), "neu");
    EXPECT_EQ(Stored("Fremd", "x"), "1");
    EXPECT_EQ(Stored("GUI", "Main_Width"), "400");

    // Where no file is, none can be made: that is said, not passed over.
    fs::remove(kSettingsFileName);
    // No Sealed() check is needed here, because the test has already been skipped where sealing
    // fails.
    testing::WriteProtected sealed(".");
    const SettingsSave save = SaveSettings();
    // The missing file cannot be created, and that is reported as NotWritable.
    EXPECT_EQ(save.outcome, SaveOutcome::NotWritable);
    EXPECT_EQ(save.text, "Die Datei 'Quarnel.ini' kann nicht geschrieben werden!");
}

TEST_F(SettingsTest, TextsOfAUtf8FileAreItsBytes) {
    const std::string mark = "\xEF\xBB\xBF";
    Load(mark +
         "[Ini-Version]\r\nIni-Version = 2\r\n[Selection0]\r\n"
         "Description = Umsatz in € (Köln)\r\nWherestring = name = 'Müller'\r\n");
    // Texts from a UTF-8 file are kept as their bytes, with no conversion.
    EXPECT_EQ(Settings().queries[0].Description, "Umsatz in € (Köln)");
    EXPECT_EQ(Settings().queries[0].Wherestring, "name = 'Müller'");

    Settings().queries[1].Fromstring = "Straße";
    ASSERT_TRUE(SaveSettings());
    const std::string file = ReadBytes(kSettingsFileName);
    EXPECT_TRUE(file.starts_with(mark));
    EXPECT_NE(file.find("Wherestring = name = 'Müller'\r\n"), std::string::npos);
    EXPECT_NE(file.find("Fromstring = Straße\r\n"), std::string::npos);
}

TEST_F(SettingsTest, GeometrySaveWritesTheMainWindowsPlaceOnlyWhenGiven) {
    ProgramSettings& s = Settings();
    s.Settings_X = 12;
    s.Message_Width = 640;
    s.Message_Resultgrid_Columns = {28, 50, 60, 70, 80};

    ASSERT_TRUE(SaveWindowGeometry(platform::Rect{40, 50, 420, 160}));
    EXPECT_EQ(Stored("GUI", "Main_X"), "40");
    EXPECT_EQ(Stored("GUI", "Main_Y"), "50");
    EXPECT_EQ(Stored("GUI", "Main_Width"), "420");
    EXPECT_EQ(Stored("GUI", "Main_Height"), "160");

    WriteBytes(kSettingsFileName,
               "[GUI]\r\nMain_X = 11\r\nMain_Y = 22\r\nMain_Width = 333\r\nMain_Height = 44\r\n");
    ASSERT_TRUE(SaveWindowGeometry(std::nullopt));
    // Without a rectangle, the Main_* lines already in the file stay unchanged. The other geometry
    // keys are added after them in [GUI], and no other group is written.
    EXPECT_EQ(ReadBytes(kSettingsFileName),
              "[GUI]\r\nMain_X = 11\r\nMain_Y = 22\r\nMain_Width = 333\r\nMain_Height = 44\r\n"
              "Settings_X = 12\r\nSettings_Y = 0\r\nSettings_Width = 0\r\nSettings_Height = 0\r\n"
              "Message_X = 0\r\nMessage_Y = 0\r\nMessage_Width = 640\r\nMessage_Height = 0\r\n"
              "Message_Resultgrid_Columns = 28#50#60#70#80#\r\n");
}

TEST_F(SettingsTest, DamagedFileLoadsByTheRulesAndDoesNotTakeTheProgramDown) {
    std::string ini = "[Ini-Version]\r\nIni-Version = 2\r\n";
    // Binary noise, NUL bytes included, from a fixed seed.
    std::uint32_t seed = 12345;
    std::string noise;
    for (int i = 0; i < 5000; ++i) {
        // Linear congruential step. Only the top byte of each state is used.
        seed = seed * 1103515245u + 12345u;
        noise += static_cast<char>(seed >> 24);
    }
    ini += noise + "\r\n";
    // A key line without "=" leaves MaxNumRows at its default.
    ini += "[Database]\r\nDBName = Erste\r\nMaxNumRows\r\n";
    // A bare "[", a bare "=", a value without a key and a 2,000,000-byte line must all load
    // without failing.
    ini += "[\r\n=\r\n = nur ein Wert\r\n" + std::string(2'000'000, 'x') + "\r\n";
    // The group names match without regard to case, so this second group of the same name is not
    // used.
    ini += "[database]\r\nDBName = Zweite\r\nMaxNumRows = 5\r\n";
    ini += "[GUI]\r\nMain_Width = 99999999999999999999\r\nMain_X = -\r\n";
    ini += "[Selection3]\r\nQueryActive = 1\r\nMinutes = 2147483647\r\n";
    Load(ini);

    const ProgramSettings& s = Settings();
    EXPECT_EQ(s.DBName, "Erste");    // the first of two groups of one name wins
    EXPECT_EQ(s.MaxNumRows, 10000);  // present without a value: the default
    EXPECT_EQ(s.Main_Width, kMainMinimum.width);
    EXPECT_EQ(s.Main_X, 0);
    EXPECT_EQ(s.queries[3].QueryActive, 1);
    // 2147483647 minutes times 60 overflows int, so the countdown is capped at INT_MAX instead.
    EXPECT_EQ(s.queries[3].SecondsLeft, INT_MAX);
    EXPECT_TRUE(AnyQueryActive());
}

TEST_F(SettingsTest, ScrambleTextIsItsOwnInverse) {
    struct Case {
        std::string text;
        std::string key;
        std::string scrambled;
    };
    // Each byte is XORed with the complement of the repeating key byte. For 'A' with 'a' that is
    // 0x41 ^ 0x9E = 0xDF. An empty key returns the text unchanged.
    const std::vector<Case> cases = {
        {"A", "a", "\xDF"},
        {"AAA", "ab", "\xDF\xDC\xDF"},
        {"", "key", ""},
        {"unverändert", "", "unverändert"},
        {std::string("\0\xFF", 2), "a", std::string("\x9E\x61", 2)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScrambleText(c.text, c.key), c.scrambled) << c.text;
        // XORing twice with the same byte gives the text back.
        EXPECT_EQ(ScrambleText(c.scrambled, c.key), c.text) << c.text;
    }
}

}  // namespace
}  // namespace quarnel
