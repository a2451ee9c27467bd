// Plug-in libraries in "Plugins/": each call loads the library, calls one of
// its two exports and unloads it again, so nothing of it stays in memory.
// Listing them loads none: their exports are read from their files.
#pragma once

#include <string>
#include <vector>

namespace quarnel {

inline constexpr const char* kPluginFolder = "Plugins/";

// What the "?" button beside the plug-in list explains.
extern const char* const kPluginHelpText;

// The libraries of the folder that export "DoAction", in the folder's order.
std::vector<std::string> ListPlugins();
// Whether the named library of the folder exports "Configuration".
bool PluginConfigurable(const std::string& name);

// A call of an export: made, or refused with what the user is told (the
// library was refused, did not load or lacks the export).
struct PluginCall {
    bool called = false;
    std::string error;
};
// Calls "Configuration" of the named library.
PluginCall ConfigurePlugin(const std::string& name);
// Hands a record to "DoAction" of the library PluginFile: its key text and
// the texts of its other columns joined by line feeds.
PluginCall RunPluginAction(const std::string& key, const std::string& values);

}  // namespace quarnel
