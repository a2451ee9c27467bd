/*
 * Runs the exports of shared libraries in the plug-in folder and builds the German messages shown
 * when that fails. Listing and the configure check read exports from the files without loading
 * them. ConfigurePlugin and RunPluginAction both go through CallExport, which loads the library,
 * looks up one symbol, hands it to a callback that casts it to the export's signature, and unloads
 * the library again. The library for DoAction comes from the PluginFile setting.
 */
#include "plugins/plugin_host.h"

#include <functional>
#include <vector>

#include "config/settings.h"
#include "platform/library_file.h"
#include "platform/os.h"

namespace quarnel {

namespace {

namespace p = platform;

using DoActionFunction = void (*)(const char*, const char*);
using ConfigurationFunction = void (*)();

}  // namespace

// Help text for users, in German with CRLF line breaks. It describes the two exports and says that
// DoAction gets the key column and the other columns separated by line feeds.
const char* const kPluginHelpText =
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

namespace {

// Read from the file: listing the folder runs none of its libraries.
bool Exports(const std::string& name, const char* function) {
    return p::LibraryExports(kPluginFolder, name, function);
}

// Why a library was not loaded, where the loader did not decide it.
std::string RefusalReason(const std::string& name, p::LibraryRefusal refusal) {
    // Paths are the folder followed by the name, so a library x.so is reported as 'Plugins/x.so'.
    const std::string folder = std::string("Der Ordner '") + kPluginFolder + "'";
    const std::string file = std::string("Die Datei '") + kPluginFolder + name + "'";
    switch (refusal) {
        case p::LibraryRefusal::OutsideFolder:
            return std::string("Plugins werden nur aus dem Ordner '") + kPluginFolder +
                   "' geladen.";
        case p::LibraryRefusal::FolderOtherOwner:
            return folder + " gehört einem anderen Benutzer.";
        case p::LibraryRefusal::FolderWritable:
            return folder + " ist für andere beschreibbar.";
        case p::LibraryRefusal::FileOtherOwner:
            return file + " gehört einem anderen Benutzer.";
        case p::LibraryRefusal::FileWritable:
            return file + " ist für andere beschreibbar.";
        // These get no extra sentence, so NotOpenedText then shows only its first line.
        case p::LibraryRefusal::None:
        case p::LibraryRefusal::NotFound:
            break;
    }
    return {};
}

std::string NotOpenedText(const std::string& name, p::LibraryRefusal refusal) {
    const std::string text = "Das Plugin '" + name + "' konnte nicht geöffnet werden!";
    const std::string reason = RefusalReason(name, refusal);
    return reason.empty() ? text : text + "\r\n" + reason;
}

// Loads the library, calls its export through `call` and unloads it; says
// why when the library is refused, does not load or lacks the export.
PluginCall CallExport(const std::string& name, const char* function,
                      const std::function<void(void*)>& call) {
    // Filled in by the loader and read only when no library comes back.
    p::LibraryRefusal refusal = p::LibraryRefusal::None;
    void* library = p::LoadFolderLibrary(kPluginFolder, name, refusal);
    if (library == nullptr) {
        return {false, NotOpenedText(name, refusal)};
    }
    // Counts as success unless the export is missing; what `call` itself does is not checked.
    PluginCall result{true, ""};
    // The plug-in's C export, looked up by name.
    if (void* symbol = p::FindSymbol(library, function)) {
        call(symbol);
    } else {
        result = {false, "Das Plugin '" + name + "' enthält keine Funktion '" + function + "'!"};
    }
    // The library is unloaded on both branches once `call` has returned, so the symbol must not be
    // kept past the callback.
    p::FreeLibrary(library);
    return result;
}

}  // namespace

std::vector<std::string> ListPlugins() {
    std::vector<std::string> names;
    // Only names matching *.so that export DoAction are kept, in the order ListFiles gives.
    for (const std::string& name : p::ListFiles(kPluginFolder, "*.so")) {
        if (Exports(name, "DoAction")) {
            names.push_back(name);
        }
    }
    return names;
}

bool PluginConfigurable(const std::string& name) {
    return Exports(name, "Configuration");
}

PluginCall ConfigurePlugin(const std::string& name) {
    return CallExport(name, "Configuration",
                      [](void* symbol) { reinterpret_cast<ConfigurationFunction>(symbol)(); });
}

PluginCall RunPluginAction(const std::string& key, const std::string& values) {
    // key and values are captured by reference. Their c_str pointers stay valid only for the call,
    // which runs before CallExport returns.
    return CallExport(Settings().PluginFile, "DoAction", [&](void* symbol) {
        reinterpret_cast<DoActionFunction>(symbol)(key.c_str(), values.c_str());
    });
}

}  // namespace quarnel
