#include "plugins/plugin_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/settings.h"
#include "platform/os.h"
#include "platform/toolkit.h"
#include "support/workspace.h"

namespace quarnel::testing {
namespace {

namespace fs = std::filesystem;
namespace p = platform;

constexpr const char* kLog = "example-plugin.log";

// The example plug-in's log entry for one DoAction call.
std::string LogEntry(const std::string& key, const std::string& values) {
    return "DoAction " + std::to_string(key.size()) + " " + std::to_string(values.size()) + "\n" +
           key + "\n" + values + "\n";
}

// Whether a library from the workspace's plug-in folder is mapped now.
bool PluginMapped() {
    return ReadBytes("/proc/self/maps").find((fs::current_path() / "Plugins").string()) !=
           std::string::npos;
}

// The path of a shared library this process has loaded, found by name.
std::string LoadedLibrary(const std::string& name) {
    const std::string maps = ReadBytes("/proc/self/maps");
    const std::size_t at = maps.find(name);
    if (at == std::string::npos) {
        return "";
    }
    const std::size_t start = maps.rfind(' ', at) + 1;
    return maps.substr(start, maps.find('\n', at) - start);
}

class PluginHostTest : public Workspace {
protected:
    void SetUp() override {
        Workspace::SetUp();
        EnsureToolkit();
        SetInitialSettings();
        fs::create_directory("Plugins");
    }
    static void Install(const fs::path& library, const std::string& name) {
        fs::copy_file(library, fs::path("Plugins") / name);
        Settings().UsePlugin = 1;
        Settings().PluginFile = name;
    }
};

TEST_F(PluginHostTest, DoActionReceivesTheExactBytesAndTheLibraryIsUnloaded) {
    Install(QUARNEL_EXAMPLE_PLUGIN, "Beispiel.so");
    struct Case {
        std::string key;
        std::string values;
    };
    const Case cases[] = {
        {"47", "x\n\nz"},             // an empty middle value: two line feeds
        {"nur-schlüssel", ""},        // a query of the key column alone
        {"", "\n"},                   // an empty key and two empty values
        {"Jörg Müller", " a \r b "},  // spaces and CR stay as they are
    };
    std::string expected;
    for (const Case& c : cases) {
        RunPluginAction(c.key, c.values);
        expected += LogEntry(c.key, c.values);
        EXPECT_FALSE(PluginMapped()) << "the library stays loaded after the call";
    }
    EXPECT_EQ(ReadBytes(kLog), expected);
    EXPECT_TRUE(dialogs.requests.empty());
}

TEST_F(PluginHostTest, LibrariesThatDoNotServeGiveTheirMessageAndNothingElse) {
    const std::string zlib = LoadedLibrary("libz.so");
    ASSERT_FALSE(zlib.empty());
    WriteBytes("Plugins/kaputt.so", "kein ELF");
    fs::copy_file(zlib, "Plugins/ohne.so");
    struct Case {
        std::string file;
        std::string message;
    };
    const Case cases[] = {
        {"fehlt.so", "Das Plugin 'fehlt.so' konnte nicht geöffnet werden!"},
        {"kaputt.so", "Das Plugin 'kaputt.so' konnte nicht geöffnet werden!"},
        {"", "Das Plugin '' konnte nicht geöffnet werden!"},
        {"ohne.so", "Das Plugin 'ohne.so' enthält keine Funktion 'DoAction'!"},
    };
    for (const Case& c : cases) {
        dialogs.requests.clear();
        Settings().PluginFile = c.file;
        p::SetClipboardText("vorher");
        RunPluginAction("47", "a");
        ASSERT_EQ(dialogs.requests.size(), 1u) << c.file;
        EXPECT_EQ(dialogs.requests[0].text, c.message);
        EXPECT_EQ(dialogs.requests[0].icon, p::MessageIcon::Error);
        EXPECT_EQ(p::ClipboardText(), "vorher");
        EXPECT_FALSE(PluginMapped());
    }
    EXPECT_FALSE(fs::exists(kLog));
}

// A user copies the example folder and builds it with its own project file.
TEST_F(PluginHostTest, CopiedExampleBuildsOnItsOwnAndServesBothExports) {
    fs::copy(fs::path(QUARNEL_SOURCE_DIR) / "examples/plugins", "beispiel",
             fs::copy_options::recursive);
    ASSERT_EQ(Shell("cmake -S beispiel -B beispiel/build -G Ninja >build.log 2>&1 && "
                    "cmake --build beispiel/build >>build.log 2>&1"),
              0)
        << ReadBytes("build.log");
    Install("beispiel/build/example_plugin.so", "example_plugin.so");
    RunPluginAction("1", "eins\nzwei");
    void* library = p::LoadLibrary("Plugins/example_plugin.so");
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(PluginMapped());
    auto configuration = reinterpret_cast<void (*)()>(p::FindSymbol(library, "Configuration"));
    ASSERT_NE(configuration, nullptr);
    configuration();
    p::FreeLibrary(library);
    EXPECT_EQ(ReadBytes(kLog), LogEntry("1", "eins\nzwei") + "Configuration\n");
}

}  // namespace
}  // namespace quarnel::testing
