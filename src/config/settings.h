// Everything kept in "Quarnel.ini": the one ProgramSettings record, loading,
// saving, window geometry and the password scrambling.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/rect.h"

namespace quarnel {

inline constexpr int QuerySlotCount = 10;
inline constexpr int kColumnWidthCount = 5;
inline constexpr int kCurrentIniVersion = 2;
inline constexpr const char* kSettingsFileName = "Quarnel.ini";
inline constexpr const char* kSettingsBackupName = "Quarnel_ini.bak";
// The row limit's bounds and the value of a stored limit outside them or
// not a number: a limit of 0 would fetch nothing and report every run empty.
inline constexpr int kRowLimitLowest = 1;
inline constexpr int kRowLimitHighest = 100000;
inline constexpr int kRowLimitDefault = 10000;

struct QueryDefinition {
    std::string Description;
    int QueryActive = 0;
    int Minutes = 0;
    std::string Messagestring;
    std::string Selectstring1;
    std::string Selectstring2;
    std::string Fromstring;
    std::string Wherestring;  // line breaks as CR LF
    // Kept beside the stored fields by the automatic mode, never stored.
    int SecondsLeft = 0;
    int RanOnce = 0;
};

struct MinimumSize {
    int width;
    int height;
};
inline constexpr MinimumSize kMainMinimum{305, 75};
inline constexpr MinimumSize kSettingsMinimum{440, 345};
inline constexpr MinimumSize kMessageMinimum{600, 170};

struct ProgramSettings {
    int IniVersion = 0;
    int Main_X = 0, Main_Y = 0, Main_Width = 0, Main_Height = 0;
    int Settings_X = 0, Settings_Y = 0, Settings_Width = 0, Settings_Height = 0;
    int Message_X = 0, Message_Y = 0, Message_Width = 0, Message_Height = 0;
    std::array<int, kColumnWidthCount> Message_Resultgrid_Columns{};
    std::string DBName;
    std::string DBUser;
    std::string DBPassword;  // plain in memory
    int MaxNumRows = 0;
    int MessageAlwaysOnTop = 0;
    int ScanAtStart = 0;
    int MinimizeAtQuit = 0;
    int AskBeforeQuit = 0;
    int SaveGUISettingsAtEnd = 0;
    int AutoColumnWidth = 0;
    int MoreInstances = 0;
    int UsePlugin = 0;
    std::string PluginFile;
    int UseOwnClearList = 0;
    int FeedbackFromRowxOn = 0;
    // A run that opens the message window while the main window is away
    // tells the desktop's notification service.
    int DesktopNotification = 0;
    std::array<QueryDefinition, QuerySlotCount> queries{};
};

// The four fields in which the settings keep a window's place and size.
struct WindowPlace {
    int ProgramSettings::*x;
    int ProgramSettings::*y;
    int ProgramSettings::*width;
    int ProgramSettings::*height;
};
inline constexpr WindowPlace kMainPlace{&ProgramSettings::Main_X, &ProgramSettings::Main_Y,
                                        &ProgramSettings::Main_Width,
                                        &ProgramSettings::Main_Height};
inline constexpr WindowPlace kSettingsPlace{
    &ProgramSettings::Settings_X, &ProgramSettings::Settings_Y, &ProgramSettings::Settings_Width,
    &ProgramSettings::Settings_Height};
inline constexpr WindowPlace kMessagePlace{&ProgramSettings::Message_X, &ProgramSettings::Message_Y,
                                           &ProgramSettings::Message_Width,
                                           &ProgramSettings::Message_Height};

ProgramSettings& Settings();
// The values at start, before loading (also in force without a file).
void SetInitialSettings();

// A plug-in choice that loading did not take: the file names a plug-in but
// belongs to another user, or others can write it.
enum class IgnoredPluginChoice { None, OtherOwner, WritableByOthers };
struct SettingsLoad {
    // False when there is no file to read: the start values stay, and
    // `text` is what the user is told.
    bool found = true;
    std::string text;
    IgnoredPluginChoice ignored_plugin = IgnoredPluginChoice::None;
};
// Windows are fitted into `display`, the primary display's size.
SettingsLoad LoadSettings(const platform::Rect& display);

enum class SaveOutcome { Saved, NoBackup, NotWritable };
// `text` says why a save failed, as the user is told; empty when saved.
struct SettingsSave {
    SaveOutcome outcome = SaveOutcome::Saved;
    std::string text;
    explicit operator bool() const { return outcome == SaveOutcome::Saved; }
};
// Writes database, program and query settings and the version into the
// file as it stands: groups, keys and comments of other program versions
// stay. A file of another layout is copied first to "Quarnel_ini.bak", or
// to the first free "Quarnel_ini-N.bak" when that holds something else.
// Nothing is written when no backup could be made or the file cannot be.
SettingsSave SaveSettings();
// Writes the "GUI" group: the stored places of the settings and message
// windows, and `main_window` as the main window's place (none: its stored
// keys stay as they are).
SettingsSave SaveWindowGeometry(const std::optional<platform::Rect>& main_window);
// What the user is told when the named file could not be written.
std::string FileNotWritableText(const std::string& file_name);
bool AnyQueryActive();
// Seconds of a query's interval: at least one minute, at most the int range.
int IntervalSeconds(int minutes);
// How a query is named to the user: its number with three digits, ": " and
// its description, as in "001: Offene Bestellungen".
std::string QueryLabel(int slot);
// Every active query starts again at its full interval. Kept beside the
// queries it resets, so that the settings window can apply as well as the
// scheduler.
void ResetCountdowns();
std::string ScrambleText(const std::string& text, const std::string& key);

// The fixed 48-character key text of the stored password.
extern const char* const kPasswordKeyText;

}  // namespace quarnel
