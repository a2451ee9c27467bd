#include "plugins/plugin_host.h"

#include <functional>
#include <vector>

#include "config/key_value_file.h"
#include "config/settings.h"
#include "core/ids.h"
#include "platform/os.h"
#include "platform/toolkit.h"

namespace quarnel {

namespace {

namespace p = platform;

using DoActionFunction = void (*)(const char*, const char*);
using ConfigurationFunction = void (*)();

constexpr const char* kNoPluginEntry = "Kein Plugin gefunden!";

constexpr const char* kPluginHelp =
    "Plugins:\r\n"
    "=====\r\n"
    "\r\n"
    "Mit Hilfe eines Plugins kann ein im Meldungsfenster doppelt angeklickter Datensatz\r\n"
    "extern weiterverarbeitet werden. Sowohl die eindeutige Schlüsselnummer, als auch\r\n"
    "alle anderen selektierten Spalten der Ergebnismenge werden an das Plugin übergeben.\r\n"
    "\r\n"
    "Die Plugin DLL muß die folgenden Funktionen aufweisen:\r\n"
    "\r\n"
    "DoAction(Param1.string,  Param2.string)\r\n"
    "Configuration()\r\n"
    "\r\n"
    "Die Funktion Configuration() wird aufgerufen, wenn der Button 'Plugin konfigurieren'\r\n"
    "gedrückt wird. Ist diese Funktion nicht in der DLL enthalten, dann wird der Button\r\n"
    "deaktiviert.\r\n"
    "\r\n"
    "Die Funktion DoAction(Param1.string,  Param2.string) wird aufgerufen, wenn man im\r\n"
    "Meldungsfenster auf einen Datensatz doppelklickt.\r\n"
    "\r\n"
    "In Parameter 1 wird die Schlüsselspalte übergeben, in Parameter 2 der Inhalt der\r\n"
    "restlichen Spalten (jede Spalte mit Linefeed [$10] getrennt). ";

void ShowPluginError(const std::string& text) {
    p::ShowMessageBox(p::MessageIcon::Error, p::MessageButtons::Ok, text);
}

// Whether the library loads and has the export; it is unloaded again.
bool Exports(const std::string& name, const char* function) {
    void* library = p::LoadLibrary(kPluginFolder + name);
    if (library == nullptr) {
        return false;
    }
    const bool found = p::FindSymbol(library, function) != nullptr;
    p::FreeLibrary(library);
    return found;
}

// Loads the library, calls its export through `call` and unloads it; tells
// the user when the library does not load or lacks the export.
void CallExport(const std::string& name, const char* function,
                const std::function<void(void*)>& call) {
    void* library = p::LoadLibrary(kPluginFolder + name);
    if (library == nullptr) {
        ShowPluginError("Das Plugin '" + name + "' konnte nicht geöffnet werden!");
        return;
    }
    // The plug-in's C export, looked up by name.
    if (void* symbol = p::FindSymbol(library, function)) {
        call(symbol);
    } else {
        ShowPluginError("Das Plugin '" + name + "' enthält keine Funktion '" + function + "'!");
    }
    p::FreeLibrary(library);
}

}  // namespace

void ScanPlugins() {
    p::ClearItems(kSettingsPluginList);
    const std::string& wanted = Settings().PluginFile;
    int shown = -1;
    for (const std::string& name : p::ListFiles(kPluginFolder, "*.so")) {
        if (!Exports(name, "DoAction")) {
            continue;
        }
        if (shown < 0 && SameFolded(name, wanted)) {
            shown = p::ItemCount(kSettingsPluginList);
        }
        p::AddItem(kSettingsPluginList, name);
    }
    p::SetControlState(kSettingsPluginList, shown);
    UpdatePluginConfigureButton();
    if (p::ItemCount(kSettingsPluginList) == 0) {
        p::AddItem(kSettingsPluginList, kNoPluginEntry);
        p::SetControlState(kSettingsPluginList, 0);
    }
}

void UpdatePluginConfigureButton() {
    const std::string name = p::ControlText(kSettingsPluginList);
    p::SetControlEnabled(kSettingsConfigurePlugin, Exports(name, "Configuration"));
}

void ConfigurePlugin() {
    CallExport(p::ControlText(kSettingsPluginList), "Configuration",
               [](void* symbol) { reinterpret_cast<ConfigurationFunction>(symbol)(); });
}

void ShowPluginHelp() {
    p::ShowMessageBox(p::MessageIcon::Information, p::MessageButtons::Ok, kPluginHelp);
}

void RunPluginAction(const std::string& key, const std::string& values) {
    CallExport(Settings().PluginFile, "DoAction", [&](void* symbol) {
        reinterpret_cast<DoActionFunction>(symbol)(key.c_str(), values.c_str());
    });
}

}  // namespace quarnel
