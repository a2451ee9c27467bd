// Plug-ins that do not serve in full, built once per kind. Each call appends
// its name to "test-plugin.log" in the working folder.

#include <cstdio>
#include <cstdlib>

namespace {

void Log(const char* what) {
    if (std::FILE* log = std::fopen("test-plugin.log", "ab")) {
        std::fprintf(log, "%s\n", what);
        std::fclose(log);
    }
}

}  // namespace

#define EXPORTED __attribute__((visibility("default")))

#if defined(TEST_PLUGIN_CONFIGURATION_ONLY)
extern "C" EXPORTED void Configuration(void) {
    Log("Configuration");
}
#elif defined(TEST_PLUGIN_DO_ACTION_ONLY)
extern "C" EXPORTED void DoAction(const char*, const char*) {
    Log("DoAction");
}
#elif defined(TEST_PLUGIN_DECORATED)
// Exported under its C++ name, not as "DoAction".
EXPORTED void DoAction(const char*, const char*) {
    Log("DoAction");
}
extern "C" EXPORTED void Configuration(void) {
    Log("Configuration");
}
#elif defined(TEST_PLUGIN_ABORTING)
// Loading it ends the process: it may be listed and offered for
// configuring, but only reading its file can tell that.
__attribute__((constructor)) static void EndAtLoad() {
    std::abort();
}
extern "C" EXPORTED void DoAction(const char*, const char*) {
    Log("DoAction");
}
extern "C" EXPORTED void Configuration(void) {
    Log("Configuration");
}
#endif
