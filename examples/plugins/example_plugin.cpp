// A Quarnel plug-in to copy and start from. Quarnel loads it from its
// "Plugins/" folder, calls one function and unloads it again, so the
// library keeps nothing in memory between calls.
//
// DoAction receives a record of the message window: its key text, and the
// texts of its other columns joined by line feeds (empty when the query has
// the key column alone). Both are UTF-8 and valid only during the call.
// This example appends them to "example-plugin.log" in Quarnel's working
// folder, each with its length, so that every byte can be checked:
//
//   DoAction 2 3
//   47
//   x
//   z
//
// Configuration is called by the settings window's button
// "Plugin konfigurieren"; a plug-in without it gets no button.
//
// The plug-in runs inside Quarnel's process: a crash in it ends Quarnel.

#include <cstdio>
#include <cstring>

namespace {

const char* const kLogName = "example-plugin.log";

void AppendToLog(const char* head, const char* key, const char* values) {
    std::FILE* log = std::fopen(kLogName, "ab");
    if (log == nullptr) {
        return;
    }
    if (key == nullptr) {
        std::fprintf(log, "%s\n", head);
    } else {
        const std::size_t key_size = std::strlen(key);
        const std::size_t values_size = std::strlen(values);
        std::fprintf(log, "%s %zu %zu\n", head, key_size, values_size);
        std::fwrite(key, 1, key_size, log);
        std::fputc('\n', log);
        std::fwrite(values, 1, values_size, log);
        std::fputc('\n', log);
    }
    std::fclose(log);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void DoAction(const char* key,
                                                                const char* values) {
    AppendToLog("DoAction", key, values);
}

extern "C" __attribute__((visibility("default"))) void Configuration(void) {
    AppendToLog("Configuration", nullptr, nullptr);
}
