// The boxes that tell the user what loading or saving the settings and
// calling a plug-in came to; the data layers only say what happened.
#pragma once

#include <string>

#include "config/settings.h"
#include "plugins/plugin_host.h"

namespace quarnel {

// Tells the user when there was no settings file to read.
void ReportSettingsLoad(const SettingsLoad& load);
// Tells the user why a save failed; true when it was saved.
bool ReportSettingsSave(const SettingsSave& save);
// Saves the window places, the main window's as it is shown now (not while
// it is closed or minimized); `confirm` confirms a save that was written.
bool SaveWindowPlaces(bool confirm);
// Tells the user that the named file could not be written.
void ShowFileNotWritable(const std::string& file_name);
// Tells the user why a plug-in was not called.
void ReportPluginCall(const PluginCall& call);

}  // namespace quarnel
