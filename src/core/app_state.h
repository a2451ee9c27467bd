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

}  // namespace quarnel
