/*
 * Tests the plug-in host by putting libraries into the workspace's "Plugins" folder, setting
 * Settings(), and calling RunPluginAction, ConfigurePlugin, ListPlugins and PluginConfigurable.
 * Each check looks at three things: the returned PluginCall (called flag and German error text),
 * whether any library from the folder is still mapped according to /proc/self/maps, and what the
 * example plug-in appended to its log. The trust tests loosen permissions or hand ownership to
 * another user before each call. They expect a refusal whose second line, after CRLF, gives the
 * reason.
 */
#include "plugins/plugin_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "platform/os.h"
#include "support/other_user.h"
#include "support/workspace.h"

namespace quarnel::testing {
namespace {

namespace fs = std::filesystem;
namespace p = platform;

// Log file the example plug-in appends to, read relative to the current working folder.
constexpr const char* kLog = "example-plugin.log";

// The example plug-in's log entry for one DoAction call.
std::string LogEntry(const std::string& key, const std::string& values) {
    // Lengths are byte counts from std::string::size, so UTF-8 letters count twice. Key "47" with
    // values "x\n\nz" gives "DoAction 2 4\n47\nx\n\nz\n".
    return "DoAction " + std::to_string(key.size()) + " " + std::to_string(values.size()) + "\n" +
           key + "\n" + values + "\n";
}

// Whether a library from the workspace's plug-in folder is mapped now.
bool PluginMapped() {
    // Matches the absolute folder path anywhere in the map, so a library in a subfolder such as
    // Plugins/ordner.so/tief.so also counts as mapped.
    return ReadBytes("/proc/self/maps").find((fs::current_path() / "Plugins").string()) !=
           std::string::npos;
}

// The path of a shared library this process has loaded, found by name.
std::string LoadedLibrary(const std::string& name) {
    // Returns "" when no mapping line contains the name.
    const std::string maps = ReadBytes("/proc/self/maps");
    const std::size_t at = maps.find(name);
    if (at == std::string::npos) {
        return "";
    }
    // The path is the last field of the maps line: it runs from the space before the match to the
    // line's end. A line ending in ".../libz.so.1" therefore yields that full path.
    const std::size_t start = maps.rfind(' ', at) + 1;
    return maps.substr(start, maps.find('\n', at) - start);
}

// Every test starts with an existing, empty "Plugins" folder under the workspace and the initial
// settings.
class PluginHostTest : public Workspace {
protected:
    void SetUp() override {
        Workspace::SetUp();
        SetInitialSettings();
        fs::create_directory("Plugins");
    }
    // copy_file with default options throws if the target exists, so each name can be installed
    // only once per test.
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
        // The library must be loaded, called and unloaded within this one call, which the
        // PluginMapped check below enforces per case.
        const PluginCall call = RunPluginAction(c.key, c.values);
        EXPECT_TRUE(call.called);
        EXPECT_EQ(call.error, "");
        expected += LogEntry(c.key, c.values);
        EXPECT_FALSE(PluginMapped()) << "the library stays loaded after the call";
    }
    // The log is compared once at the end, so the order and the number of calls are checked along
    // with the bytes.
    EXPECT_EQ(ReadBytes(kLog), expected);
}

TEST_F(PluginHostTest, LibrariesThatDoNotServeGiveTheirMessageAndNothingElse) {
    // The zlib this process already maps is a valid library without DoAction. The test stops if it
    // cannot be found.
    const std::string zlib = LoadedLibrary("libz.so");
    ASSERT_FALSE(zlib.empty());
    // A file that is not a library gets the same message as a missing file.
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
        Settings().PluginFile = c.file;
        const PluginCall call = RunPluginAction("47", "a");
        EXPECT_FALSE(call.called) << c.file;
        EXPECT_EQ(call.error, c.message);
        EXPECT_FALSE(PluginMapped());
    }
    // No failing case may reach the example plug-in.
    EXPECT_FALSE(fs::exists(kLog));
}

// The first line of every refusal, then why.
std::string NotOpened(const std::string& name, const std::string& reason = "") {
    const std::string text = "Das Plugin '" + name + "' konnte nicht geöffnet werden!";
    // Without a reason only the first line is returned. NotOpened(".") is just "Das Plugin '.'
    // konnte nicht geöffnet werden!".
    return reason.empty() ? text : text + "\r\n" + reason;
}

constexpr const char* kOnlyFromFolder = "Plugins werden nur aus dem Ordner 'Plugins/' geladen.";

// Names that leave the folder, whether by "..", an absolute path, "./" or a link pointing outside,
// are refused with kOnlyFromFolder. "." is refused without that reason, and a link to a sibling
// inside the folder is served.
TEST_F(PluginHostTest, OnlyAFileOfThePluginFolderIsLoaded) {
    fs::create_directory("anderswo");
    fs::copy_file(QUARNEL_EXAMPLE_PLUGIN, "anderswo/fremd.so");
    fs::copy_file(QUARNEL_EXAMPLE_PLUGIN, "Plugins/innen.so");
    fs::create_symlink("innen.so", "Plugins/alias.so");
    fs::create_symlink("../anderswo/fremd.so", "Plugins/raus.so");
    fs::create_symlink(fs::absolute("anderswo/fremd.so"), "Plugins/absolut.so");
    Settings().UsePlugin = 1;
    struct Case {
        std::string file;
        std::string message;  // empty: the plug-in is called
    };
    const Case cases[] = {
        {"../anderswo/fremd.so", NotOpened("../anderswo/fremd.so", kOnlyFromFolder)},
        {fs::absolute("anderswo/fremd.so").string(),
         NotOpened(fs::absolute("anderswo/fremd.so").string(), kOnlyFromFolder)},
        {"./innen.so", NotOpened("./innen.so", kOnlyFromFolder)},
        {"raus.so", NotOpened("raus.so", kOnlyFromFolder)},
        {"absolut.so", NotOpened("absolut.so", kOnlyFromFolder)},
        {"..", NotOpened("..", kOnlyFromFolder)},
        {".", NotOpened(".")},
        // A link that stays in the folder is the user's own choice.
        {"alias.so", ""},
    };
    std::string expected;
    for (const Case& c : cases) {
        Settings().PluginFile = c.file;
        // The file name is passed as the values, so each served case leaves its own log entry.
        const PluginCall call = RunPluginAction("47", c.file);
        EXPECT_EQ(call.called, c.message.empty()) << c.file;
        EXPECT_EQ(call.error, c.message);
        if (call.called) {
            expected += LogEntry("47", c.file);
        }
        EXPECT_FALSE(PluginMapped());
    }
    EXPECT_EQ(ReadBytes(kLog), expected);
}

// A user copies the example folder and builds it with its own project file.
TEST_F(PluginHostTest, CopiedExampleBuildsOnItsOwnAndServesBothExports) {
    // The example sources are copied out and built with CMake and Ninja. The build output goes to
    // build.log and is printed if the build fails.
    fs::copy(fs::path(QUARNEL_SOURCE_DIR) / "examples/plugins", "beispiel",
             fs::copy_options::recursive);
    ASSERT_EQ(Shell("cmake -S beispiel -B beispiel/build -G Ninja >build.log 2>&1 && "
                    "cmake --build beispiel/build >>build.log 2>&1"),
              0)
        << ReadBytes("build.log");
    Install("beispiel/build/example_plugin.so", "example_plugin.so");
    EXPECT_TRUE(RunPluginAction("1", "eins\nzwei").called);
    // Loads the built library directly to reach Configuration, which RunPluginAction does not
    // call. It is freed again, so the log ends with the DoAction entry followed by
    // "Configuration\n".
    void* library = p::LoadLibrary("Plugins/example_plugin.so");
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(PluginMapped());
    auto configuration = reinterpret_cast<void (*)()>(p::FindSymbol(library, "Configuration"));
    ASSERT_NE(configuration, nullptr);
    configuration();
    p::FreeLibrary(library);
    EXPECT_EQ(ReadBytes(kLog), LogEntry("1", "eins\nzwei") + "Configuration\n");
}

// Puts the libraries into the folder under the names given.
void Put(const std::vector<std::pair<std::string, std::string>>& libraries) {
    // Uses the same copy_file rule as Install: a name already present throws.
    for (const auto& [library, name] : libraries) {
        fs::copy_file(library, fs::path("Plugins") / name);
    }
}

using Entries = std::vector<std::string>;

// Only a.so and d.so are listed, in that order. They are the two ".so" files in the folder itself
// that export an undecorated "DoAction" and are built for this machine. The other files are
// refused or skipped: missing DoAction (b.so), a C++-decorated name (c.so), a foreign machine
// (f.so), non-ELF bytes (kaputt.so), a directory, a file in a subfolder, and names not ending in
// ".so".
TEST_F(PluginHostTest, OnlyLibrariesWithDoActionAreListedAndNoneIsRun) {
    Put({{QUARNEL_EXAMPLE_PLUGIN, "a.so"},
         {QUARNEL_TEST_PLUGIN_CONFIGURATION_ONLY, "b.so"},
         {QUARNEL_TEST_PLUGIN_DECORATED, "c.so"},
         {QUARNEL_TEST_PLUGIN_DO_ACTION_ONLY, "d.so"},
         {QUARNEL_EXAMPLE_PLUGIN, "e.dll"},
         // Exports "DoAction", but for another machine.
         {QUARNEL_FOREIGN_PLUGIN_I386, "f.so"},
         {QUARNEL_EXAMPLE_PLUGIN, "Plugins.so.bak"}});
    WriteBytes("Plugins/kaputt.so", "kein ELF");
    fs::create_directory("Plugins/ordner.so");
    fs::copy_file(QUARNEL_EXAMPLE_PLUGIN, "Plugins/ordner.so/tief.so");

    EXPECT_EQ(ListPlugins(), (Entries{"a.so", "d.so"}));
    struct Case {
        const char* name;
        bool configurable;
    };
    // Configurable means the file opens and exports "Configuration". This is true for b.so even
    // though it is not listed, and false for missing, broken and empty names.
    const Case cases[] = {{"a.so", true},       {"b.so", true},    {"d.so", false},
                          {"kaputt.so", false}, {"weg.so", false}, {"", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(PluginConfigurable(c.name), c.configurable) << c.name;
    }
    // Neither listing nor the configurable check may leave a library mapped or call an export.
    EXPECT_FALSE(PluginMapped());
    EXPECT_FALSE(fs::exists(kLog)) << "listing called an export";
}

TEST_F(PluginHostTest, WithoutAUsableLibraryNoneIsListed) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"missing folder", [] { fs::remove_all("Plugins"); }},
        {"empty folder", [] {}},
        {"no DoAction",
         [] {
             Put({{QUARNEL_TEST_PLUGIN_CONFIGURATION_ONLY, "b.so"},
                  {QUARNEL_TEST_PLUGIN_DECORATED, "c.so"}});
         }},
    };
    for (const Case& c : cases) {
        // Each case rebuilds the empty folder first, and the "missing folder" case then removes it
        // again.
        fs::remove_all("Plugins");
        fs::create_directory("Plugins");
        c.arrange();
        EXPECT_EQ(ListPlugins(), Entries{}) << c.name;
    }
}

TEST_F(PluginHostTest, ConfigureCallsTheNamedLibraryOrSaysWhyNot) {
    Put({{QUARNEL_EXAMPLE_PLUGIN, "a.so"}, {QUARNEL_TEST_PLUGIN_DO_ACTION_ONLY, "d.so"}});
    // ConfigurePlugin takes the name as an argument rather than reading Settings().PluginFile.
    const PluginCall called = ConfigurePlugin("a.so");
    EXPECT_TRUE(called.called);
    EXPECT_EQ(called.error, "");
    EXPECT_EQ(ReadBytes(kLog), "Configuration\n");
    EXPECT_FALSE(PluginMapped());

    struct Case {
        std::string name;
        std::string message;
    };
    const Case cases[] = {
        {"d.so", "Das Plugin 'd.so' enthält keine Funktion 'Configuration'!"},
        {"weg.so", "Das Plugin 'weg.so' konnte nicht geöffnet werden!"},
        {"", "Das Plugin '' konnte nicht geöffnet werden!"},
    };
    for (const Case& c : cases) {
        const PluginCall call = ConfigurePlugin(c.name);
        EXPECT_FALSE(call.called) << c.name;
        EXPECT_EQ(call.error, c.message);
        EXPECT_FALSE(PluginMapped());
    }
    EXPECT_EQ(ReadBytes(kLog), "Configuration\n");
    // d.so is a test plug-in whose exports would write test-plugin.log, so the file's absence
    // shows nothing of d.so ran.
    EXPECT_FALSE(fs::exists("test-plugin.log")) << "an export of d.so was called";
}

// Where another user could have put or changed the library.
struct TrustCase {
    const char* what;
    std::function<void(const OtherUser&)> arrange;
    std::string reason;
};

class PluginTrustTest : public PluginHostTest {
protected:
    void SetUp() override {
        PluginHostTest::SetUp();
        Settings().UsePlugin = 1;
    }
    // The folder as the user makes it: the user's own, written by no one else.
    static void FreshFolder() {
        fs::remove_all("Plugins");
        fs::create_directory("Plugins");
        // Mode 0755 on folder and file means only the owner can write. Each case then loosens one
        // of them.
        fs::permissions("Plugins", fs::perms(0755));
        fs::copy_file(QUARNEL_EXAMPLE_PLUGIN, "Plugins/a.so");
        fs::permissions("Plugins/a.so", fs::perms(0755));
    }
    // Each case on a fresh folder; the library is refused with the reason,
    // for a double click and for the configure button alike.
    void Expect(const std::vector<TrustCase>& cases, const OtherUser& user) {
        for (const TrustCase& c : cases) {
            FreshFolder();
            c.arrange(user);
            // Listed all the same: listing runs nothing.
            Settings().PluginFile = "a.so";
            // Refusal happens only when loading, so a.so must still be listed.
            const std::vector<std::string> listed = ListPlugins();
            ASSERT_NE(std::find(listed.begin(), listed.end(), "a.so"), listed.end()) << c.what;
            const std::string message = NotOpened("a.so", c.reason);
            // A double click and the configure button must refuse with the identical message.
            EXPECT_EQ(RunPluginAction("47", "x").error, message) << c.what;
            EXPECT_EQ(ConfigurePlugin("a.so").error, message) << c.what;
            EXPECT_FALSE(PluginMapped()) << c.what;
        }
        EXPECT_FALSE(fs::exists(kLog)) << "a refused library was called";
        // The same folder made safe again serves.
        FreshFolder();
        EXPECT_TRUE(RunPluginAction("47", "x").called);
        EXPECT_EQ(ReadBytes(kLog), LogEntry("47", "x"));
    }
};

constexpr const char* kFolderWritable = "Der Ordner 'Plugins/' ist für andere beschreibbar.";
constexpr const char* kFileWritable = "Die Datei 'Plugins/a.so' ist für andere beschreibbar.";

TEST_F(PluginTrustTest, ALibraryThatOthersCanWriteIsNotLoaded) {
    // Builds an arrange step that sets the given mode bits. 01777 shows the sticky bit does not
    // make a writable folder acceptable.
    const auto mode = [](const char* path, unsigned bits) {
        return [=](const OtherUser&) { fs::permissions(path, fs::perms(bits)); };
    };
    Expect({{"folder writable by the group", mode("Plugins", 0775), kFolderWritable},
            {"folder writable by all, sticky", mode("Plugins", 01777), kFolderWritable},
            {"file writable by the group", mode("Plugins/a.so", 0775), kFileWritable},
            {"file writable by others", mode("Plugins/a.so", 0757), kFileWritable},
            {"link to a sibling that others can write",
             [](const OtherUser&) {
                 // a.so becomes a link to a sibling that anyone can write. The reason still names
                 // 'Plugins/a.so', so the link's target is what gets judged.
                 fs::rename("Plugins/a.so", "Plugins/b.so");
                 fs::permissions("Plugins/b.so", fs::perms(0666));
                 fs::create_symlink("b.so", "Plugins/a.so");
             },
             kFileWritable}},
           OtherUser());
}

TEST_F(PluginTrustTest, ALibraryOfAnotherUserIsNotLoaded) {
    OtherUser user;
    // Without a usable second account the test is skipped or has failed, and the cases cannot be
    // arranged.
    RequireOtherUser(user);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    const auto give = [](const char* path) {
        return [=](const OtherUser& other) { ASSERT_TRUE(other.Own(path)); };
    };
    Expect({{"folder of another user", give("Plugins"),
             "Der Ordner 'Plugins/' gehört einem anderen Benutzer."},
            {"file of another user", give("Plugins/a.so"),
             "Die Datei 'Plugins/a.so' gehört einem anderen Benutzer."},
            {"a folder others can write is told before the file",
             [](const OtherUser& other) {
                 // The file belongs to another user and the folder is writable by all. Only the
                 // folder reason is expected, so the folder is checked before the file.
                 ASSERT_TRUE(other.Own("Plugins/a.so"));
                 fs::permissions("Plugins", fs::perms(0777));
             },
             kFolderWritable}},
           user);
}

TEST_F(PluginHostTest, PluginHelpIsTheFixedText) {
    const char* const lines[] = {
        "Plugins:",
        "=====",
        "",
        "Mit Hilfe eines Plugins kann ein im Meldungsfenster doppelt angeklickter Datensatz",
        "extern weiterverarbeitet werden. Sowohl die eindeutige Schlüsselnummer, als auch",
        "alle anderen selektierten Spalten der Ergebnismenge werden an das Plugin übergeben.",
        "",
        "Die Plugin DLL muß die folgenden Funktionen aufweisen:",
        "",
        "DoAction(Param1.string,  Param2.string)",
        "Configuration()",
        "",
        "Die Funktion Configuration() wird aufgerufen, wenn der Button 'Plugin konfigurieren'",
        "gedrückt wird. Ist diese Funktion nicht in der DLL enthalten, dann wird der Button",
        "deaktiviert.",
        "",
        "Die Funktion DoAction(Param1.string,  Param2.string) wird aufgerufen, wenn man im",
        "Meldungsfenster auf einen Datensatz doppelklickt.",
        "",
        "In Parameter 1 wird die Schlüsselspalte übergeben, in Parameter 2 der Inhalt der",
        "restlichen Spalten (jede Spalte mit Linefeed [$10] getrennt). ",
    };
    // The lines are joined with CRLF and no CRLF follows the last line, which keeps its trailing
    // space.
    std::string expected = lines[0];
    for (std::size_t i = 1; i < std::size(lines); ++i) {
        expected.append("\r\n").append(lines[i]);
    }
    EXPECT_EQ(kPluginHelpText, expected);
}

}  // namespace
}  // namespace quarnel::testing
