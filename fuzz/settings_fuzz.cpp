// Any bytes as "Quarnel.ini": what LoadSettings reads, SaveSettings writes
// so that LoadSettings reads every field back, the password included.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/settings.h"
#include "fuzz_folder.h"
#include "platform/toolkit.h"

namespace quarnel::fuzz {
namespace {

std::string Field(const std::string& name, const std::string& value) {
    std::string line = name + "=";
    for (const unsigned char c : value) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        line += kDigits[c >> 4];
        line += kDigits[c & 0x0F];
    }
    return line + "\n";
}

std::string Field(const std::string& name, int value) {
    return name + "=" + std::to_string(value) + "\n";
}

// Every stored field but the version and the window geometry.
std::string StoredFields(const ProgramSettings& s) {
    std::string text =
        Field("DBName", s.DBName) + Field("DBUser", s.DBUser) + Field("DBPassword", s.DBPassword) +
        Field("MaxNumRows", s.MaxNumRows) + Field("MessageAlwaysOnTop", s.MessageAlwaysOnTop) +
        Field("ScanAtStart", s.ScanAtStart) + Field("MinimizeAtQuit", s.MinimizeAtQuit) +
        Field("AskBeforeQuit", s.AskBeforeQuit) +
        Field("SaveGUISettingsAtEnd", s.SaveGUISettingsAtEnd) +
        Field("AutoColumnWidth", s.AutoColumnWidth) + Field("MoreInstances", s.MoreInstances) +
        Field("UsePlugin", s.UsePlugin) + Field("PluginFile", s.PluginFile) +
        Field("DesktopNotification", s.DesktopNotification) +
        Field("UseOwnClearList", s.UseOwnClearList) +
        Field("FeedbackFromRowxOn", s.FeedbackFromRowxOn);
    for (const int width : s.Message_Resultgrid_Columns) {
        text += Field("Column", width);
    }
    for (const QueryDefinition& q : s.queries) {
        text += Field("Description", q.Description) + Field("QueryActive", q.QueryActive) +
                Field("Minutes", q.Minutes) + Field("SecondsLeft", q.SecondsLeft) +
                Field("Messagestring", q.Messagestring) + Field("Selectstring1", q.Selectstring1) +
                Field("Selectstring2", q.Selectstring2) + Field("Fromstring", q.Fromstring) +
                Field("Wherestring", q.Wherestring);
    }
    return text;
}

// The window geometry as loaded: fitting a window to the display looks at
// the width as read, so a second load of fitted values may fit them again.
std::string Geometry(const ProgramSettings& s) {
    return Field("Main_X", s.Main_X) + Field("Main_Y", s.Main_Y) +
           Field("Main_Width", s.Main_Width) + Field("Main_Height", s.Main_Height) +
           Field("Settings_X", s.Settings_X) + Field("Settings_Y", s.Settings_Y) +
           Field("Settings_Width", s.Settings_Width) + Field("Settings_Height", s.Settings_Height) +
           Field("Message_X", s.Message_X) + Field("Message_Y", s.Message_Y) +
           Field("Message_Width", s.Message_Width) + Field("Message_Height", s.Message_Height);
}

void Check(bool holds, const char* what, const std::string& expected = {},
           const std::string& got = {}) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\nexpected:\n%s\ngot:\n%s\n", what, expected.c_str(),
                     got.c_str());
        std::abort();
    }
}

// Window places are checked against a display of a fixed size.
constexpr quarnel::platform::Rect kDisplay{0, 0, 1920, 1080};

ProgramSettings LoadSaved() {
    Check(SaveSettings().outcome == SaveOutcome::Saved, "the settings are saved");
    Check(SaveWindowGeometry(std::nullopt).outcome == SaveOutcome::Saved, "the geometry is saved");
    SetInitialSettings();
    LoadSettings(kDisplay);
    return Settings();
}

}  // namespace
}  // namespace quarnel::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The fuzzer's own arguments are no business of the toolkit.
    static char name[] = "settings_fuzz";
    static char* args[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!quarnel::platform::InitToolkit(1, args)) {
        std::abort();
    }
    // No message may come up: each would be a file that was not read or written.
    quarnel::platform::SetDialogHandler([](const quarnel::platform::DialogRequest& request) {
        std::fprintf(stderr, "message: %s\n", request.text.c_str());
        std::abort();
        return quarnel::platform::DialogAnswer{};
    });
    quarnel::fuzz::EnterOwnFolder("settings");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarnel;
    using namespace quarnel::fuzz;
    // Each input is a file of its own: the backups of earlier inputs would
    // fill every backup name a save may take.
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        if (entry.path().extension() == ".bak") {
            std::filesystem::remove(entry.path());
        }
    }
    WriteFile(kSettingsFileName, std::string(reinterpret_cast<const char*>(data), size));
    SetInitialSettings();
    LoadSettings(kDisplay);
    const ProgramSettings first = Settings();

    const ProgramSettings second = LoadSaved();
    Check(second.IniVersion == kCurrentIniVersion, "a saved file has the current layout");
    Check(StoredFields(second) == StoredFields(first), "every field reads back",
          StoredFields(first), StoredFields(second));

    const ProgramSettings third = LoadSaved();
    Check(StoredFields(third) == StoredFields(second), "every field reads back again",
          StoredFields(second), StoredFields(third));
    Check(Geometry(third) == Geometry(second), "the geometry reads back", Geometry(second),
          Geometry(third));
    return 0;
}
