// Run-time state that is not stored: modes, flags and query slot indexes.
// Read through App(); each change goes through the function that names it.
#pragma once

#include <string>

namespace quarnel {

struct ApplicationState {
    std::string ResultFilePath;
    bool StartAutomatic = false;
    bool AutomaticMode = false;
    bool MinimizeToTray = false;
    bool ShowHiddenRecords = false;
    bool InTray = false;
    bool QuitRequested = false;
    int SelectedQuery = 0;
    int DueQuery = 0;
    int NextQuery = 0;
    int SecondsToNext = 0;
    bool NoActiveQueries = false;
};

const ApplicationState& App();
// Back to the state of a fresh start.
void ResetApplicationState();
void SetResultFilePath(const std::string& path);
void SetStartAutomatic(bool on);
void SetAutomaticMode(bool on);
void SetMinimizeToTray(bool on);
void SetShowHiddenRecords(bool on);
void SetInTray(bool in_tray);
void RequestQuit();
void SetSelectedQuery(int slot);
void SetDueQuery(int slot);
// The query that the scheduler runs next, in `seconds`.
void SetNextQuery(int slot, int seconds);
void SetNoActiveQueries(bool none);
// The automatic mode ticks exactly while its menu check mark is set and
// neither the settings window nor the message window, which pause it, is open.
void UpdateAutomaticMode();

}  // namespace quarnel
