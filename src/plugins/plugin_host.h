// Plug-in libraries in "Plugins/": each call loads the library, calls one of
// its two exports and unloads it again, so nothing of it stays in memory.
// Listing them loads none: their exports are read from their files.
#pragma once

#include <string>

namespace quarnel {

inline constexpr const char* kPluginFolder = "Plugins/";

// Fills the settings window's plug-in list with the libraries that export
// "DoAction", shows PluginFile in it and sets the configure button.
void ScanPlugins();
// Enables "Plugin konfigurieren" when the library shown in the plug-in list
// exports "Configuration".
void UpdatePluginConfigureButton();
// Calls "Configuration" of the library shown in the plug-in list.
void ConfigurePlugin();
// The "?" button beside the plug-in list.
void ShowPluginHelp();

// Hands a record to "DoAction" of the library PluginFile: its key text and
// the texts of its other columns joined by line feeds.
void RunPluginAction(const std::string& key, const std::string& values);

}  // namespace quarnel
