#include "plugins/plugin_host.h"

#include "config/settings.h"
#include "platform/os.h"
#include "platform/toolkit.h"

namespace quarnel {

namespace {

namespace p = platform;

using DoActionFunction = void (*)(const char*, const char*);

void ShowPluginError(const std::string& text) {
    p::ShowMessageBox(p::MessageIcon::Error, p::MessageButtons::Ok, text);
}

}  // namespace

void RunPluginAction(const std::string& key, const std::string& values) {
    const std::string& name = Settings().PluginFile;
    void* library = p::LoadLibrary(kPluginFolder + name);
    if (library == nullptr) {
        ShowPluginError("Das Plugin '" + name + "' konnte nicht geöffnet werden!");
        return;
    }
    void* symbol = p::FindSymbol(library, "DoAction");
    if (symbol == nullptr) {
        ShowPluginError("Das Plugin '" + name + "' enthält keine Funktion 'DoAction'!");
    } else {
        // The plug-in's C export, looked up by name.
        reinterpret_cast<DoActionFunction>(symbol)(key.c_str(), values.c_str());
    }
    p::FreeLibrary(library);
}

}  // namespace quarnel
