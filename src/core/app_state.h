// Run-time state that is not stored: modes, flags and query slot indexes.
#pragma once

#include <string>

namespace quarnel {

struct ApplicationState {
    std::string ResultFilePath;
    int StartAutomatic = 0;
    int AutomaticMode = 0;
    int MinimizeToTray = 0;
    int ShowHiddenRecords = 0;
    int InTray = 0;
    int QuitRequested = 0;
    int SelectedQuery = 0;
    int DueQuery = 0;
    int NextQuery = 0;
    int SecondsToNext = 0;
    int NoActiveQueries = 0;
};

ApplicationState& App();
// The automatic mode ticks exactly while its menu check mark is set and
// neither the settings window nor the message window, which pause it, is open.
void UpdateAutomaticMode();

}  // namespace quarnel
