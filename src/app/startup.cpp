#include "app/startup.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/check_command.h"
#include "app/event_loop.h"
#include "app/program_info.h"
#include "app/scheduler.h"
#include "config/settings.h"
#include "core/app_state.h"
#include "core/status_line.h"
#include "db/database_connection.h"
#include "db/result_file.h"
#include "platform/os.h"
#include "platform/toolkit.h"
#include "ui/connection_state.h"
#include "ui/main_window.h"
#include "ui/report_boxes.h"
#include "ui/settings_window.h"
#include "ui/tray.h"

namespace quarnel {

namespace {

namespace p = platform;

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

void ConvertSettingsFile() {
    // Without a backup the rewrite could lose the user's old file: leave it
    // as it is, say so, and convert on a later start.
    if (!p::CopyFile(kSettingsFileName, kSettingsBackupName)) {
        p::ShowMessageBox(p::MessageIcon::Warning, p::MessageButtons::Ok,
                          std::string("Die Sicherungskopie '") + kSettingsBackupName +
                              "' kann nicht angelegt werden!\nDie Datei '" + kSettingsFileName +
                              "' wird deshalb nicht konvertiert.");
        return;
    }
    // A save that failed has told the user so; it is no conversion.
    if (!ReportSettingsSave(SaveSettings()) || !SaveWindowPlaces(false)) {
        return;
    }
    p::ShowMessageBox(p::MessageIcon::Information, p::MessageButtons::Ok,
                      "Das Dateiformat für die Programmeinstellungen hat sich geändert!\n"
                      "Die Datei 'Quarnel.ini' wurde automatisch konvertiert.");
}

// Said once a start: the choice is gone from memory after that.
void ReportIgnoredPluginChoice(IgnoredPluginChoice ignored) {
    if (ignored == IgnoredPluginChoice::None) {
        return;
    }
    const std::string file = std::string("Die Datei '") + kSettingsFileName + "'";
    p::ShowMessageBox(
        p::MessageIcon::Warning, p::MessageButtons::Ok,
        file +
            (ignored == IgnoredPluginChoice::OtherOwner ? " gehört einem anderen Benutzer!"
                                                        : " ist für andere beschreibbar!") +
            "\r\nDas darin eingestellte Plugin wird nicht verwendet.");
}

}  // namespace

void ParseCommandLine(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        const std::string flag = Upper(arg);
        if (flag == "-A") {
            SetStartAutomatic(true);
        } else if (flag == "-M") {
            SetMinimizeToTray(false);
            ToggleMinimizeToTray();
            p::ShowWindow(p::kMainWindow, p::ShowState::Minimized);
        } else if (flag == "-V") {
            SetShowHiddenRecords(false);
            ToggleShowHiddenRecords();
        }
    }
}

bool EnsureSingleInstance(const std::string& name) {
    if (p::AcquireInstanceLock(name) != p::LockResult::HeldElsewhere) {
        return true;
    }
    p::ShowMessageBox(p::MessageIcon::Error, p::MessageButtons::Ok,
                      "Quarnel ist bereits gestartet!\r\n"
                      "Sie können nur eine Instanz des Programms starten.");
    return false;
}

bool ConfirmQuit() {
    if (Settings().AskBeforeQuit != 1) {
        return true;
    }
    return p::ShowMessageBox(p::MessageIcon::Error, p::MessageButtons::YesNo,
                             "Soll das Programm wirklich beendet werden?") == p::Answer::Yes;
}

StartOutcome StartProgram(int argc, char** argv) {
    if (!p::InitToolkit(argc, argv)) {
        std::fputs("Quarnel: keine grafische Anzeige gefunden (DISPLAY ist nicht gesetzt).\n",
                   stderr);
        return StartOutcome::NoDisplay;
    }
    LoadProgramIcon();
    p::LoadFont(0, "MS Sans Serif", 8);
    p::LoadFont(1, "Courier", 10);

    ResetApplicationState();
    const ApplicationState& app = App();
    const std::string temp_dir = p::PrivateTempDir();
    // No private directory: no result file rather than one in a shared place.
    SetResultFilePath(temp_dir.empty() ? std::string() : temp_dir + ResultFileName());
    // A run that was killed left its result file, up to the size of a whole
    // result; no one else will ever remove it.
    if (!temp_dir.empty()) {
        p::RemoveFilesOfEndedProcesses(temp_dir, kResultFilePrefix, kResultFileSuffix);
    }
    SetInitialSettings();

    const SettingsLoad loaded = LoadSettings(p::PrimaryDisplaySize());
    ReportSettingsLoad(loaded);
    UpdateNoActiveQueries();
    CreateMainWindow();
    ParseCommandLine(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
    if (Settings().MoreInstances == 0 && !EnsureSingleInstance(kSemaphoreName)) {
        return StartOutcome::EndAtOnce;
    }
    ReportIgnoredPluginChoice(loaded.ignored_plugin);
    if (!app.MinimizeToTray) {
        p::ShowWindow(p::kMainWindow, p::ShowState::Normal);
    }
    if (Settings().IniVersion == 1) {
        ConvertSettingsFile();
    }
    SetStatusLine(p::kMainWindow, kStatusMessage, "Datenbank wird connected...");
    // The connect blocks the thread: the window and this text are drawn now
    // or not before it returns. A window manager maps a new window a moment
    // after it is shown, so the toolkit gets a short while for that.
    for (int round = 0; round < 5; ++round) {
        p::DrainEvents();
        p::WaitEvent(20);
    }
    if (!InitDatabaseEnvironmentOrTell()) {
        return StartOutcome::SkipLoop;
    }
    // Without a name a connect can only fail: the user names a source first.
    const bool ask_for_source = Settings().DBName.empty();
    if (ask_for_source) {
        ShowConnectionState();
    } else {
        ToggleConnection();
    }
    if (app.StartAutomatic) {
        SetAutomaticMode(false);
        ToggleAutomaticMode();
    }
    if (ask_for_source) {
        OpenSettingsWindowAtDataSource();
    }
    return StartOutcome::Run;
}

void ShutdownProgram(StartOutcome outcome) {
    if (outcome == StartOutcome::NoDisplay) {
        return;
    }
    if (outcome == StartOutcome::Run) {
        if (Connected()) {
            CloseDatabaseConnection();
        }
        if (Settings().SaveGUISettingsAtEnd == 1) {
            SaveWindowPlaces(false);
        }
    }
    if (outcome != StartOutcome::EndAtOnce) {
        if (!App().ResultFilePath.empty()) {
            p::RemoveFile(App().ResultFilePath);
        }
        ReleaseMainWindow();
    }
    p::ReleaseToolkit();
}

namespace {

int RunProgramSteps(int argc, char** argv) {
    // Answered before the toolkit starts, so they work without a display.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            std::fputs(UsageText().c_str(), stdout);
            return 0;
        }
        if (arg == "--version") {
            std::fputs((VersionLine() + "\n").c_str(), stdout);
            return 0;
        }
    }
    // A check works in the folder a start would use, and starts nothing.
    char** const check =
        std::find(argv + std::min(argc, 1), argv + argc, std::string_view(kCheckOption));
    const bool checking = check != argv + argc;
    const char* const check_argument = checking && check + 1 < argv + argc ? *(check + 1) : nullptr;
    // An option without its argument is malformed, not absent.
    const auto option_argument = [&](const char* option) -> const char* {
        char** const found =
            std::find(argv + std::min(argc, 1), argv + argc, std::string_view(option));
        if (found == argv + argc) {
            return nullptr;
        }
        return found + 1 < argv + argc ? *(found + 1) : "";
    };
    // A start from the desktop menu gets no useful working folder.
    if (std::find(argv + std::min(argc, 1), argv + argc, std::string_view(kUserDataOption)) !=
        argv + argc) {
        std::string reason;
        if (!p::EnterUserDataFolder(reason)) {
            if (checking) {
                return EndCheckUnstarted(reason, check_argument,
                                         option_argument(kCheckFormatOption));
            }
            std::fputs(("Quarnel: " + reason + "\n").c_str(), stderr);
            return 1;
        }
    }
    if (checking) {
        const int status = RunCheck(check_argument, option_argument(kCheckTimeoutOption),
                                    option_argument(kCheckFormatOption));
        // A driver that ignored the cancel still runs on a worker: ending
        // the process at once keeps its libraries from unloading under it.
        if (ConnectionAbandoned()) {
            std::fflush(stdout);
            p::ReleasePrivateTempDir();
            std::_Exit(status);
        }
        return status;
    }
    const StartOutcome outcome = StartProgram(argc, argv);
    if (outcome == StartOutcome::Run) {
        RunEventLoop();
    }
    ShutdownProgram(outcome);
    // A start that failed for want of a display is no success.
    return outcome == StartOutcome::NoDisplay ? 1 : 0;
}

}  // namespace

int RunProgram(int argc, char** argv) {
    p::PrepareProcess();
    const int status = RunProgramSteps(argc, argv);
    p::ReleasePrivateTempDir();
    return status;
}

}  // namespace quarnel
