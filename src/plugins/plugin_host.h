// Plug-in libraries in "Plugins/": each use loads the library, calls one of
// its two exports and unloads it again, so nothing of it stays in memory.
#pragma once

#include <string>

namespace quarnel {

inline constexpr const char* kPluginFolder = "Plugins/";

// Hands a record to "DoAction" of the library PluginFile: its key text and
// the texts of its other columns joined by line feeds.
void RunPluginAction(const std::string& key, const std::string& values);

}  // namespace quarnel
