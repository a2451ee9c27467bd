// A plug-in built for another machine without a C library: its symbol
// table is all a test reads. Beside "DoAction" it has names that are no
// exports: one it only calls, one kept hidden and one local to the file.

#define EXPORTED __attribute__((visibility("default")))

extern "C" void Configuration(void);

extern "C" __attribute__((visibility("hidden"))) void Hidden(void) {}

static void Local(void) {}

extern "C" EXPORTED void DoAction(const char*, const char*) {
    Hidden();
    Local();
    Configuration();
}
