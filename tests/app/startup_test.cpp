/*
 * Tests the program's start and shutdown end to end: reading, converting and vetting the settings
 * file, the first connect and its failure texts, command-line flags, the single-instance lock, the
 * folder for result files and the cleanup of stale ones. Most tests write Quarnel.ini into the
 * fixture's workspace, call Start, then inspect window titles, status fields, check marks and the
 * recorded dialog requests. Others run the built binary through a shell without a display and read
 * its exit code and captured output. Tests needing a second account return early when
 * RequireOtherUser skips, and lock state is read from /proc/locks rather than probed.
 */
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/check_command.h"
#include "app/event_loop.h"
#include "app/program_info.h"
#include "app/startup.h"
#include "config/settings.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "db/database_connection.h"
#include "db/result_file.h"
#include "db/result_set.h"
#include "platform/os.h"
#include "platform/stream_file.h"
#include "platform/toolkit.h"
#include "records/property_store.h"
#include "support/other_user.h"
#include "support/program.h"
#include "ui/main_window.h"
#include "ui/main_window_images.h"
#include "ui/settings_window.h"

namespace quarnel::testing {
namespace {

namespace p = platform;
namespace fs = std::filesystem;

// Prefix of the error box on a failed connect; tests append the source name, so a match also
// proves which name the connect used.
const char* const kOpenFailed = "Die Datenbankverbindung kann nicht geöffnet werden: ";
// Exact text of the box a second start shows, including the \r\n between its two sentences.
const char* const kAlreadyRunning =
    "Quarnel ist bereits gestartet!\r\nSie können nur eine Instanz des Programms starten.";

using StartupTest = ProgramTest;

// A folder below the workspace as /tmp is: every user may write there, the
// sticky bit keeps each one's names their own; the workspace lets others in.
fs::path SharedFolder(const fs::path& workspace, const char* name) {
    // Adding only others_exec lets the other account pass through the workspace to the shared
    // folder without being able to list or change the workspace itself.
    fs::permissions(workspace, fs::perms::others_exec, fs::perm_options::add);
    const fs::path folder = workspace / name;
    fs::create_directory(folder);
    // Setting all plus sticky_bit gives mode 1777, as on /tmp: anyone may create entries, but only
    // an entry's owner may rename or remove it.
    fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit);
    return folder;
}

// SettingsText with {0, 2} activates slots 0 and 2; the selector numbers slots from one with three
// digits, so slot 2 shows as "003".
TEST_F(StartupTest, ComesUpConnectedWithActiveQueriesListed) {
    WriteBytes("Quarnel.ini", SettingsText("QuarnelTest", {0, 2}));
    ASSERT_EQ(Start(), StartOutcome::Run);

    EXPECT_EQ(p::WindowTitle(p::kMainWindow), "Quarnel [manueller Modus]");
    EXPECT_TRUE(p::IsWindowVisible(p::kMainWindow));
    EXPECT_TRUE(Connected());
    // Status field 0 holds the source name followed by padding spaces; field 2 holds the
    // connection message with a leading space.
    EXPECT_EQ(p::StatusText(p::kMainWindow, 0), "QuarnelTest     ");
    EXPECT_EQ(p::StatusText(p::kMainWindow, 2), " Zur Datenbank verbunden");
    EXPECT_EQ(p::StatusIcon(p::kMainWindow, 0), kImageLampConnected);
    EXPECT_TRUE(p::IsMenuItemChecked(p::kMainWindow, kMenuConnection));
    ASSERT_EQ(p::ItemCount(kQuerySelector), 2);
    EXPECT_EQ(p::ItemText(kQuerySelector, 0), "001: Abfrage 0");
    EXPECT_EQ(p::ItemText(kQuerySelector, 1), "003: Abfrage 2");
    // The streamed text names the first unexpected box; it is only evaluated when the expectation
    // fails, so the list is then not empty.
    EXPECT_TRUE(dialogs.requests.empty()) << dialogs.Texts().front();
}

struct BrokenSource {
    const char* name;
    const char* reason;  // part of the driver manager's diagnostic
};

class BrokenSourceTest : public ProgramTest, public ::testing::WithParamInterface<BrokenSource> {};

// Both parameters must leave a running loop: RunEventLoopPass returning true at the end shows a
// failed connect does not end the program.
TEST_P(BrokenSourceTest, LeavesTheProgramUpAndDisconnected) {
    // A source whose driver library cannot be loaded, beside the working one.
    AddDataSource("NoDriver", "Driver = /nonexistent/libnodriver.so\nDatabase = x\n");
    const std::string source = GetParam().name;
    WriteBytes("Quarnel.ini", SettingsText(source, {0}));
    ASSERT_EQ(Start(), StartOutcome::Run);

    EXPECT_FALSE(Connected());
    // The main box text carries only the prefix and the name; the driver manager's reason is
    // looked for in the detail field.
    EXPECT_TRUE(dialogs.Saw(std::string(kOpenFailed) + source));
    EXPECT_EQ(dialogs.requests.back().icon, p::MessageIcon::Error);
    EXPECT_NE(dialogs.requests.back().detail.find(GetParam().reason), std::string::npos)
        << dialogs.requests.back().detail;
    EXPECT_EQ(p::StatusText(p::kMainWindow, 2), " Keine Datenbankverbindung!");
    EXPECT_EQ(p::StatusIcon(p::kMainWindow, 0), kImageLampOff);
    EXPECT_FALSE(p::IsMenuItemChecked(p::kMainWindow, kMenuConnection));
    EXPECT_TRUE(RunEventLoopPass(0));
}

// One name the driver manager does not know at all, and the NoDriver source registered above whose
// driver library path does not exist.
INSTANTIATE_TEST_SUITE_P(Sources, BrokenSourceTest,
                         ::testing::Values(BrokenSource{"NoSuchSource",
                                                        "Data source name not found"},
                                           BrokenSource{"NoDriver", "libnodriver.so"}));

TEST_F(StartupTest, HugeSourceNameIsShortenedWhereItIsShown) {
    // 10 MB from the settings file: shown whole, it kept the error box busy
    // laying itself out for minutes. Each place that shows it gets a short
    // text; a start that still took minutes would run past the test's time.
    const std::string name = "Quelle-" + std::string(10 * 1024 * 1024, 'x');
    WriteBytes("Quarnel.ini", SettingsText(name, {0}));
    ASSERT_EQ(Start(), StartOutcome::Run);

    EXPECT_FALSE(Connected());
    ASSERT_FALSE(dialogs.requests.empty());
    const std::string& text = dialogs.requests.back().text;
    // rfind with position 0 only tests the start of the string, so this checks the text begins
    // with the prefix and the first letters of the name.
    EXPECT_EQ(text.rfind(std::string(kOpenFailed) + "Quelle-xxx", 0), 0u);
    // size counts bytes, so the limit bounds the byte length of the shortened text, ellipsis
    // included.
    EXPECT_LE(text.size(), p::kDisplayTextLimit);
    // The ellipsis is three bytes in UTF-8, so the last three bytes show the name was cut rather
    // than shown whole.
    EXPECT_EQ(text.substr(text.size() - 3), "…");
    const std::string identity = p::StatusText(p::kMainWindow, 0);
    EXPECT_EQ(identity.rfind("Quelle-xxx", 0), 0u);
    EXPECT_LE(identity.size(), p::kDisplayTextLimit);
    EXPECT_EQ(p::StatusText(p::kMainWindow, 2), " Keine Datenbankverbindung!");
}

// The built program, started without any display, in the workspace.
struct ProgramRun {
    // Exit status as Shell returns it; -1 stays only if the field is never set.
    int code = -1;
    std::string out;
    std::string err;
};

// `display` is the DISPLAY the program sees: empty, or one nobody serves;
// further variables may follow it.
ProgramRun RunWithoutDisplay(const std::string& args, const std::string& display = "") {
    ProgramRun run;
    // env -u removes QT_QPA_PLATFORM and WAYLAND_DISPLAY so no other output can be chosen;
    // `display` is pasted unquoted, so any NAME=value words after it become further variables.
    // Output goes to out.txt and err.txt in the current folder, overwritten by each run.
    run.code = Shell("env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY DISPLAY=" + display + " '" +
                     QUARNEL_BINARY "' " + args + " >out.txt 2>err.txt");
    run.out = ReadBytes("out.txt");
    run.err = ReadBytes("err.txt");
    return run;
}

TEST_F(StartupTest, HelpAndVersionAnswerWithoutADisplay) {
    WriteBytes("Quarnel.ini", SettingsText("QuarnelTest", {0}));
    // The second argument set shows other flags, known or not, do not change the answer to --help:
    // usage text, code 0, nothing on stderr.
    for (const std::string args : {"--help", "-A --help -x"}) {
        SCOPED_TRACE(args);
        const ProgramRun run = RunWithoutDisplay(args);
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.out, UsageText());
        EXPECT_EQ(run.err, "");
    }
    // Each flag is looked for with two leading spaces and a trailing space, the layout of an
    // option line in the usage text.
    for (const char* flag : {"-A ", "-M ", "-V ", "--help ", "--version "}) {
        EXPECT_NE(UsageText().find(std::string("  ") + flag), std::string::npos) << flag;
    }
    EXPECT_NE(UsageText().find("Automatikmodus"), std::string::npos);
    EXPECT_NE(UsageText().find("versteckte Datensätze"), std::string::npos);

    for (const std::string args : {"--version", "-v --version --help"}) {
        SCOPED_TRACE(args);
        const ProgramRun run = RunWithoutDisplay(args);
        EXPECT_EQ(run.code, 0);
        // The pattern checks the line's shape, and the equality below ties it to the program's own
        // VersionLine, with a single newline after it.
        EXPECT_TRUE(std::regex_match(
            run.out, std::regex(R"(Version 0\.93\.05 build 125 \([0-9.]+\) - 11\.01\.2008\n)")))
            << run.out;
        EXPECT_EQ(run.out, VersionLine() + "\n");
    }
    // Neither took the lock nor touched a file.
    EXPECT_FALSE(std::filesystem::exists(dir / "run" / "Quarnel Semaphore-Checker.lock"));
    // Byte-for-byte equality shows the settings file was neither converted nor rewritten by these
    // quick answers.
    EXPECT_EQ(ReadBytes("Quarnel.ini"), SettingsText("QuarnelTest", {0}));
}

TEST_F(StartupTest, WithoutADisplayTheStartFailsWithACode) {
    // A plain start, a known flag and an unknown option all end at the missing display with a
    // nonzero code and nothing on stdout.
    for (const std::string args : {"", "-M", "--hilfe"}) {
        SCOPED_TRACE(args);
        const ProgramRun run = RunWithoutDisplay(args);
        EXPECT_NE(run.code, 0);
        EXPECT_NE(run.err.find("keine grafische Anzeige"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // A display that is named but not there ends the same way, not with an abort.
    for (const std::string display : {":4711", "unix:/nonexistent/socket:0"}) {
        SCOPED_TRACE(display);
        const ProgramRun run = RunWithoutDisplay("", display);
        // Here the code must be exactly 1, where the loop above only asks for nonzero.
        EXPECT_EQ(run.code, 1);
        EXPECT_NE(run.err.find("keine grafische Anzeige"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

// The desktop entry's start: the folder is made before anything else, and
// one that cannot be used ends the start with the reason.
TEST_F(StartupTest, UserDataOptionMakesTheFolderOrEndsWithTheReason) {
    // The leading space in the second argument makes XDG_DATA_HOME a separate variable after the
    // empty DISPLAY, pointing the data home into the workspace.
    const auto start_in = [&](const std::string& data_home) {
        return RunWithoutDisplay("--user-data",
                                 " XDG_DATA_HOME='" + (dir / data_home).string() + "'");
    };
    // A fresh data home: the quarnel folder exists afterwards although the start then ends for
    // want of a display, so the folder is made first.
    ProgramRun run = start_in("data");
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "data/quarnel"));
    EXPECT_NE(run.err.find("keine grafische Anzeige"), std::string::npos) << run.err;

    // other/quarnel is a link to a folder made elsewhere; the program refuses to use it as its own
    // folder.
    std::filesystem::create_directory("planted");
    std::filesystem::create_directories("other");
    std::filesystem::create_directory_symlink(dir / "planted", "other/quarnel");
    run = start_in("other");
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("kein eigener Ordner"), std::string::npos) << run.err;

    // An existing folder with mode 0777 is rejected, and stderr holds exactly one line naming its
    // full path.
    std::filesystem::create_directories("shared/quarnel");
    std::filesystem::permissions("shared/quarnel", std::filesystem::perms::all);
    run = start_in("shared");
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "Quarnel: Der Ordner '" + (dir / "shared/quarnel").string() +
                           "' kann auch von anderen Benutzern beschrieben werden.\n");

    // A check for a collector still tells it that it failed.
    run = RunWithoutDisplay("--user-data --check 4 --format openmetrics",
                            " XDG_DATA_HOME='" + (dir / "shared").string() + "'");
    // Even with the folder rejected, the check ends with kCheckUnknown and prints an openmetrics
    // body whose success gauge is 0, so a collector still sees the failure.
    EXPECT_EQ(run.code, kCheckUnknown);
    EXPECT_EQ(run.out,
              "# HELP quarnel_run_success 1, wenn die Abfrage lief und ihre Zeilen gelesen wurden, "
              "sonst 0.\n# TYPE quarnel_run_success gauge\nquarnel_run_success{query=\"4\"} 0\n"
              "# EOF\n");
    EXPECT_NE(run.err.find("kann auch von anderen Benutzern beschrieben werden."),
              std::string::npos)
        << run.err;
}

// Result files of runs that were killed stay until someone removes them;
// each can hold a whole result.
TEST_F(StartupTest, StartRemovesTheResultFilesOfEndedProcessesOnly) {
    // Each sh -c prints its own pid and exits, leaving five pids of processes that have already
    // ended, used below as names of leftover result files.
    ASSERT_EQ(Shell("for i in 1 2 3 4 5; do sh -c 'echo $$'; done > ended.txt"), 0);
    std::istringstream ended(ReadBytes("ended.txt"));
    std::vector<std::string> gone(5);
    for (std::string& pid : gone) {
        ended >> pid;
    }
    const fs::path run = dir / "run";
    const auto name = [](const std::string& pid) { return "Quarnel-" + pid + ".tmp"; };
    // gone[0], a plain 100000-byte file, is the one kind of leftover expected to be removed.
    WriteBytes(run / name(gone[0]), std::string(100000, 'x'));
    WriteBytes(dir / "target.txt", "keep");
    // gone[1] is a link to a file outside the run folder; the link must stay and its target keep
    // its contents.
    fs::create_symlink(dir / "target.txt", run / name(gone[1]));
    // gone[2] is a directory bearing a result-file name; it must stay.
    fs::create_directory(run / name(gone[2]));
    // Names that only resemble result files: an extra suffix, an extra character before the pid,
    // an empty pid, and pid 1, whose process is running.
    for (const std::string& other :
         std::vector<std::string>{"Quarnel-" + gone[3] + ".tmp.part",
                                  "Quarnel-x" + gone[3] + ".tmp", "Quarnel-.tmp", name("1")}) {
        WriteBytes(run / other, "other");
    }
    // Only root can hand a file to uid 65534; without root this case is not set up and the last
    // expectation then expects no file.
    const bool root = Shell("test \"$(id -u)\" -eq 0") == 0;
    if (root) {
        WriteBytes(run / name(gone[4]), "someone else's");
        ASSERT_EQ(Shell("chown 65534 '" + (run / name(gone[4])).string() + "'"), 0);
    }

    WriteBytes("Quarnel.ini", SettingsText("QuarnelTest", {0}));
    ASSERT_EQ(Start(), StartOutcome::Run);
    // The current run's file name is the prefix, this process's pid and the suffix, and its path
    // lies in the run folder.
    EXPECT_EQ(ResultFileName(),
              kResultFilePrefix + std::to_string(p::ProcessId()) + kResultFileSuffix);
    EXPECT_EQ(App().ResultFilePath, (run / ResultFileName()).string());
    EXPECT_FALSE(fs::exists(run / name(gone[0])));
    EXPECT_TRUE(fs::is_symlink(run / name(gone[1])));
    EXPECT_EQ(ReadBytes(dir / "target.txt"), "keep");
    EXPECT_TRUE(fs::is_directory(run / name(gone[2])));
    for (const std::string& other :
         std::vector<std::string>{"Quarnel-" + gone[3] + ".tmp.part",
                                  "Quarnel-x" + gone[3] + ".tmp", "Quarnel-.tmp", name("1")}) {
        EXPECT_TRUE(fs::exists(run / other)) << other;
    }
    // The file of another owner exists only when root created it, so comparing with `root` expects
    // it kept in both cases.
    EXPECT_EQ(fs::exists(run / name(gone[4])), root);
}

// The usual temporary folder name in a shared /tmp, taken first by another
// user, stopped every run and the single-instance lock.
TEST_F(StartupTest, TempFolderNameTakenByAnotherUserStopsNeitherRunsNorTheLock) {
    OtherUser other;
    RequireOtherUser(other);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    // usual is the per-user name in the shared temp folder; the other account creates it first
    // with mode 700, so this user cannot enter it.
    const fs::path tmp = SharedFolder(dir, "tmp");
    const fs::path usual = tmp / ("quarnel-" + std::to_string(::getuid()));
    ASSERT_EQ(other.Run("mkdir -m 700 '" + usual.string() + "'"), 0);
    // TMPDIR points at the shared folder and HOME into the workspace, while the runtime, lock and
    // state locations are given no value, so the temp folder must decide.
    const EnvOverride environment[] = {
        {"XDG_RUNTIME_DIR", std::nullopt}, {"QUARNEL_LOCK_DIR", std::nullopt},
        {"TMPDIR", tmp.string()},          {"HOME", (dir / "home").string()},
        {"XDG_STATE_HOME", std::nullopt},
    };
    // A runtime root with no folders under it; it is set back to "/run/user" at the end of the
    // test.
    p::SetUserRuntimeRoot((dir / "no-runtime-folders").string());
    // One row in table t, and settings that select k and v from t, give the check and the result
    // file something to read.
    ASSERT_EQ(Shell("sqlite3 test.db \"INSERT INTO t VALUES (7, 'sieben')\""), 0);
    WriteBytes("Quarnel.ini", SettingsText("QuarnelTest", {0}) +
                                  "Selectstring1 = k\r\nSelectstring2 = v\r\nFromstring = t\r\n"
                                  "Wherestring = 1 = 1\r\n");

    // A check, as a monitoring agent runs it, leaves no folder behind.
    const auto listing = [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(tmp)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    };
    const std::set<std::string> before = listing();
    // --check 1 runs query 1 without a display, under a platform name that does not exist; code 1
    // is expected here, and the output must hold the row "7\tsieben".
    EXPECT_EQ(Shell("env -u DISPLAY QT_QPA_PLATFORM=keine '" QUARNEL_BINARY
                    "' --check 1 >check.txt 2>&1"),
              1)
        << ReadBytes("check.txt");
    EXPECT_NE(ReadBytes("check.txt").find("7\tsieben"), std::string::npos)
        << ReadBytes("check.txt");
    // An unchanged listing shows the check left no folder behind in the shared temp folder.
    EXPECT_EQ(listing(), before);

    ASSERT_EQ(Start(), StartOutcome::Run);
    const fs::path folder = fs::path(App().ResultFilePath).parent_path();
    ASSERT_FALSE(App().ResultFilePath.empty());
    // The result folder lies directly in tmp, is not the name the other account took, and has mode
    // 700.
    EXPECT_EQ(folder.parent_path(), tmp);
    EXPECT_NE(folder, usual);
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::mask, fs::perms::owner_all);
    // Writing one row and reading it back shows the chosen folder is usable for result files.
    EXPECT_EQ(WriteResultFile("SELECT k, v FROM t", App().ResultFilePath).rows, 1);
    const std::optional<ResultSet> read = ReadResultFile(App().ResultFilePath);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->rows.at(0).key, "7");

    // Another start of the same user finds the lock this one holds.
    dialogs.requests.clear();
    // A second EnsureSingleInstance in the same process must fail and show exactly the
    // already-running box.
    EXPECT_FALSE(EnsureSingleInstance(kSemaphoreName));
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{kAlreadyRunning});
    // Stop comes before the runtime root is restored, so shutdown still sees the folders it
    // started with.
    Stop();
    p::SetUserRuntimeRoot("/run/user");
}

// Someone else's link in a folder that others can write is neither read
// nor written through; the user's own links are followed as before.
TEST_F(StartupTest, LinksPlantedInASharedWorkingFolderRedirectNoWrite) {
    OtherUser other;
    RequireOtherUser(other);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    const fs::path shared = SharedFolder(dir, "shared");
    const fs::path profile = dir / "profile";
    const std::string original = "export PATH=/usr/bin\n";
    WriteBytes(profile, original);
    // The other account plants links named like the settings file and the property store, both
    // pointing at a file of this user.
    for (const char* name : {kSettingsFileName, kPropertyStoreName}) {
        ASSERT_EQ(other.Run("ln -s '" + profile.string() + "' '" + (shared / name).string() + "'"),
                  0);
    }
    // From here on the working folder is the shared one holding those foreign links.
    fs::current_path(shared);
    const std::string not_written = "Die Datei 'Quarnel.ini' kann nicht geschrieben werden!";

    ASSERT_EQ(Start(), StartOutcome::Run);
    // The foreign link is not read: the start reports the settings file as missing.
    EXPECT_EQ(dialogs.requests.at(0).text,
              "Die Datei 'Quarnel.ini' wurde nicht gefunden!\r"
              "Bitte die Einstellungen vornehmen und speichern.");
    dialogs.requests.clear();
    // Saving the geometry must report the file as not writable instead of writing through the
    // link.
    MenuCommand(kMenuSaveGeometry);
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{not_written});
    ResultRow row;
    row.key = "1";
    row.Deleted = 1;
    row.PropertiesChanged = 1;
    // The property store behaves alike: the save fails and its own not-writable text names the
    // store file.
    EXPECT_FALSE(SaveRecordProperties({row}));
    EXPECT_EQ(StoreNotWritableText(),
              "Die Datei 'Quarnel-Property.txt' kann nicht geschrieben werden!");
    Stop();
    // After shutdown the profile keeps its original bytes and both names are still links.
    EXPECT_EQ(ReadBytes(profile), original);
    EXPECT_TRUE(fs::is_symlink(kSettingsFileName));
    EXPECT_TRUE(fs::is_symlink(kPropertyStoreName));

    // A settings file kept elsewhere, as in a folder of dotfiles.
    fs::remove(kSettingsFileName);
    fs::remove(kPropertyStoreName);
    // Links the user made into a folder of their own must be followed for reading and writing.
    fs::create_directory(dir / "dotfiles");
    WriteBytes(dir / "dotfiles/Quarnel.ini", SettingsText("QuarnelTest", {0}));
    fs::create_symlink(dir / "dotfiles/Quarnel.ini", kSettingsFileName);
    fs::create_symlink(dir / "dotfiles/Quarnel-Property.txt", kPropertyStoreName);
    WriteBytes(dir / "dotfiles/Quarnel-Property.txt", "");
    dialogs.requests.clear();
    ASSERT_EQ(Start(), StartOutcome::Run);
    EXPECT_TRUE(Connected());
    MenuCommand(kMenuSaveGeometry);
    EXPECT_TRUE(SaveRecordProperties({row}));
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"Fenstergröße wurde gespeichert"});
    // [GUI] in the target file shows the geometry was written through the link, which stays a
    // link.
    EXPECT_NE(ReadBytes(dir / "dotfiles/Quarnel.ini").find("[GUI]"), std::string::npos);
    EXPECT_NE(ReadBytes(dir / "dotfiles/Quarnel-Property.txt").find("[1]"), std::string::npos);
    EXPECT_TRUE(fs::is_symlink(kSettingsFileName));
}

// Writing past the file-size limit ended the process with a signal. A
// check, whose result file is the one thing it writes, shows it plainly.
TEST_F(StartupTest, WritePastTheFileSizeLimitFailsInsteadOfEndingTheProgram) {
    // Far more than the limit below, within the row limit of 100.
    std::string rows = "BEGIN;";
    // 100 rows of about 1000 bytes each, far beyond the 8192-byte limit but within the query's row
    // limit.
    for (int i = 0; i < 100; ++i) {
        rows +=
            "INSERT INTO t VALUES (" + std::to_string(i) + ", '" + std::string(1000, 'w') + "');";
    }
    WriteBytes("rows.sql", rows + "COMMIT;");
    ASSERT_EQ(Shell("sqlite3 test.db < rows.sql"), 0);
    WriteBytes("Quarnel.ini", SettingsText("QuarnelTest", {0}) +
                                  "Selectstring1 = k\r\nSelectstring2 = v\r\nFromstring = t\r\n"
                                  "Wherestring = 1 = 1\r\n");
    // prlimit --fsize=8192 caps the size of any file the program writes; code 3 and the message
    // show the failed write is reported, not fatal.
    const int code =
        Shell("env -u DISPLAY QT_QPA_PLATFORM=keine prlimit --fsize=8192 '" QUARNEL_BINARY
              "' --check 1 >check.txt 2>&1");
    const std::string output = ReadBytes("check.txt");
    EXPECT_EQ(code, 3) << output;
    const std::string path = (dir / "run" / "Quarnel-").string();
    EXPECT_NE(output.find("Die temporäre Datei '" + path), std::string::npos) << output;
    EXPECT_NE(output.find("' konnte nicht erstellt werden!"), std::string::npos) << output;
    // The run folder must be empty afterwards, so the partly written result file is removed.
    EXPECT_EQ(p::ListFiles((dir / "run").string(), "*"), std::vector<std::string>{});
}

// A first start in an empty folder: one message, then the settings window
// where the data source is to be named; a connect without a name could
// only fail, so none is tried.
TEST_F(StartupTest, MissingSettingsFileReportsAndAsksForTheDataSource) {
    // Start in a workspace without any settings file.
    ASSERT_EQ(Start(), StartOutcome::Run);

    EXPECT_EQ(dialogs.Texts(),
              std::vector<std::string>{"Die Datei 'Quarnel.ini' wurde nicht gefunden!\r"
                                       "Bitte die Einstellungen vornehmen und speichern."});
    EXPECT_EQ(dialogs.requests[0].icon, p::MessageIcon::Error);
    EXPECT_TRUE(p::IsWindowVisible(p::kSettingsWindow));
    // The settings window opens on the database page with the focus in the empty source name
    // field.
    EXPECT_EQ(p::ControlState(kSettingsPages), kSettingsDatabasePage);
    EXPECT_EQ(p::FocusedControl(p::kSettingsWindow), kSettingsDbName);
    EXPECT_EQ(p::ControlText(kSettingsDbName), "");
    EXPECT_FALSE(Connected());
    // The driver manager's "not found" would be here after a try.
    EXPECT_EQ(LastDatabaseError(), "");
    EXPECT_EQ(p::StatusText(p::kMainWindow, 2), " Keine Datenbankverbindung!");
    EXPECT_EQ(p::StatusIcon(p::kMainWindow, 0), kImageLampOff);
    // With no settings there are no active queries, and the selector is disabled.
    EXPECT_EQ(App().NoActiveQueries, 1);
    EXPECT_FALSE(p::IsControlEnabled(kQuerySelector));
    // The start itself does not create Quarnel.ini; only a save in the settings window would.
    EXPECT_FALSE(std::filesystem::exists("Quarnel.ini"));

    // A file that names no source asks the same, without the first message.
    Stop();
    dialogs.requests.clear();
    // SettingsText with an empty name gives a file naming no source: no box, but the same settings
    // window.
    WriteBytes("Quarnel.ini", SettingsText("", {0}));
    ASSERT_EQ(Start(), StartOutcome::Run);
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{});
    EXPECT_TRUE(p::IsWindowVisible(p::kSettingsWindow));
    EXPECT_FALSE(Connected());
}

TEST_F(StartupTest, ConnectionItemTogglesTextsIconAndCheckMark) {
    WriteBytes("Quarnel.ini", SettingsText("QuarnelTest", {0}));
    ASSERT_EQ(Start(), StartOutcome::Run);

    // The first toggle disconnects and updates all three indicators together.
    MenuCommand(kMenuConnection);
    EXPECT_FALSE(Connected());
    EXPECT_EQ(p::StatusText(p::kMainWindow, 2), " Keine Datenbankverbindung!");
    EXPECT_EQ(p::StatusIcon(p::kMainWindow, 0), kImageLampOff);
    EXPECT_FALSE(p::IsMenuItemChecked(p::kMainWindow, kMenuConnection));

    // The next connect uses the settings as they are now.
    Settings().DBName = "Elsewhere";
    // The name is read from the settings at the moment of the connect.
    MenuCommand(kMenuConnection);
    EXPECT_FALSE(Connected());
    EXPECT_TRUE(dialogs.Saw(std::string(kOpenFailed) + "Elsewhere"));
    // Status field 0 shows the new name even though that connect failed.
    EXPECT_EQ(p::StatusText(p::kMainWindow, 0), "Elsewhere     ");

    Settings().DBName = "QuarnelTest";
    MenuCommand(kMenuConnection);
    EXPECT_TRUE(Connected());
    EXPECT_EQ(p::StatusText(p::kMainWindow, 2), " Zur Datenbank verbunden");
    EXPECT_TRUE(p::IsMenuItemChecked(p::kMainWindow, kMenuConnection));
}

// Command line of one case and the expected values of the three state fields, each 0 or 1.
struct FlagCase {
    std::vector<std::string> args;
    int minimize_to_tray;
    int show_hidden;
    int start_automatic;
};

class CommandLineTest : public ProgramTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(CommandLineTest, FlagsSetStateAndCheckMarks) {
    WriteBytes("Quarnel.ini", SettingsText("QuarnelTest", {0}));
    const FlagCase& flags = GetParam();
    ASSERT_EQ(Start(flags.args), StartOutcome::Run);

    // The check marks follow the fields, and only MinimizeToTray minimizes the main window.
    EXPECT_EQ(App().MinimizeToTray, flags.minimize_to_tray);
    EXPECT_EQ(App().ShowHiddenRecords, flags.show_hidden);
    EXPECT_EQ(App().StartAutomatic, flags.start_automatic);
    EXPECT_EQ(p::IsMenuItemChecked(p::kMainWindow, kMenuMinimizeToTray),
              flags.minimize_to_tray == 1);
    EXPECT_EQ(p::IsMenuItemChecked(p::kMainWindow, kMenuShowHidden), flags.show_hidden == 1);
    EXPECT_EQ(p::IsWindowMinimized(p::kMainWindow), flags.minimize_to_tray == 1);
}

// Flags match regardless of case; a slash prefix, extra letters, a lone dash and a letter without
// dash set nothing.
INSTANTIATE_TEST_SUITE_P(Flags, CommandLineTest,
                         ::testing::Values(FlagCase{{}, 0, 0, 0}, FlagCase{{"-M"}, 1, 0, 0},
                                           FlagCase{{"-m"}, 1, 0, 0}, FlagCase{{"-V"}, 0, 1, 0},
                                           FlagCase{{"-v", "-V"}, 0, 1, 0},
                                           FlagCase{{"-a"}, 0, 0, 1},
                                           FlagCase{{"/M", "-MX", "-", "V"}, 0, 0, 0},
                                           FlagCase{{"-V", "-A", "-M"}, 1, 1, 1}));

// The source does not exist, so the connect fails in both starts.
TEST_F(StartupTest, FlagsWriteTheirStatusTexts) {
    WriteBytes("Quarnel.ini", SettingsText("NoSuchSource", {0}));
    ASSERT_EQ(Start({"-M"}), StartOutcome::Run);
    Stop();
    // The connect at start writes field 2 last; toggling again shows the flag's own text.
    ASSERT_EQ(Start({"-V"}), StartOutcome::Run);
    // The second start had -V but not -M: toggling turns hidden records off and minimizing on, so
    // -M did not carry over.
    MenuCommand(kMenuShowHidden);
    EXPECT_EQ(p::StatusText(p::kMainWindow, 2), " Zeige auch versteckte Datensätze ausgeschaltet");
    MenuCommand(kMenuMinimizeToTray);
    EXPECT_EQ(p::StatusText(p::kMainWindow, 2), " Minimieren in den Systray eingeschaltet");
    EXPECT_TRUE(p::IsMenuItemChecked(p::kMainWindow, kMenuMinimizeToTray));
}

// Whether a process holds the instance lock of the workspace. Probing with
// a lock of our own could make the holder find it taken, so this looks at
// the kernel's lock table.
bool LockHeld(const std::filesystem::path& dir) {
    // The lock file of the workspace's run folder; test -e fails first if it is missing.
    const std::string lock = (dir / "run" / "Quarnel Semaphore-Checker.lock").string();
    // /proc/locks lists device:inode of each locked file, so grep for ":<inode> " finds whether
    // any process holds a lock on it.
    return Shell("test -e '" + lock + "' && grep -q \":$(stat -c %i '" + lock +
                 "') \" /proc/locks") == 0;
}

// A first instance that really runs: the built program, started offscreen.
struct RunningInstance {
    // Pid of the background program; 0 once killed.
    int pid = 0;
    explicit RunningInstance(const std::filesystem::path& dir) {
        const std::string pid_file = (dir / "instance.pid").string();
        // `&` starts the program in the background on the offscreen platform, and $! writes its
        // pid to the file read below.
        Shell("QT_QPA_PLATFORM=offscreen '" QUARNEL_BINARY "' >instance.log 2>&1 & echo $! > '" +
              pid_file + "'");
        pid = std::stoi(ReadBytes(pid_file));
        // Eventually polls until the lock is held; a timeout records a failure without ending the
        // test.
        if (!Eventually([&dir] { return LockHeld(dir); })) {
            ADD_FAILURE() << "the first instance never took the lock";
        }
    }
    // Resetting pid lets the destructor skip a second kill of a pid that may have been reused.
    void Kill() {
        if (pid > 0) {
            KillProcess(pid);
            pid = 0;
        }
    }
    ~RunningInstance() { Kill(); }
};

TEST_F(StartupTest, SecondInstanceEndsAndAKilledFirstBlocksNothing) {
    WriteBytes("Quarnel.ini", SettingsText("QuarnelTest", {0}));
    RunningInstance first(dir);

    // EndAtOnce with the box and no connection shows the lock is checked before connecting.
    EXPECT_EQ(Start(), StartOutcome::EndAtOnce);
    EXPECT_TRUE(dialogs.Saw(kAlreadyRunning));
    EXPECT_FALSE(Connected());
    Stop();

    // The kernel drops the killed process's lock, so the next start runs without the box.
    first.Kill();
    dialogs.requests.clear();
    EXPECT_EQ(Start(), StartOutcome::Run);
    EXPECT_FALSE(dialogs.Saw(kAlreadyRunning));
}

TEST_F(StartupTest, MoreInstancesNeitherChecksNorTakesTheLock) {
    WriteBytes("Quarnel.ini", SettingsText("QuarnelTest", {0}, "MoreInstances = 1\r\n"));
    const std::string lock = (dir / "run" / "Quarnel Semaphore-Checker.lock").string();
    // A shell takes flock on the lock file through descriptor 9 and holds it while sleeping.
    Shell("(flock -n 9 && exec sleep 600) 9>'" + lock + "' & echo $! > holder.pid");
    ASSERT_TRUE(Eventually([this] { return LockHeld(dir); }));
    // With MoreInstances = 1 the start runs although the lock is held.
    ASSERT_EQ(Start(), StartOutcome::Run);
    EXPECT_FALSE(dialogs.Saw(kAlreadyRunning));
    KillProcess(std::stoi(ReadBytes("holder.pid")));
    // After the holder is killed, flock -n succeeds while this program is still started, so it
    // never took the lock.
    EXPECT_EQ(Shell("flock -n '" + lock + "' true"), 0);
}

TEST_F(StartupTest, VersionOneFileIsBackedUpConvertedAndReportedOnce) {
    // A version 1 file with a section the program does not know; conversion must carry [Foreign]
    // over unchanged.
    const std::string old_file =
        "[Ini-Version]\r\nIni-Version = 1\r\n[Database]\r\nDBName = QuarnelTest\r\n"
        "[Programsettings]\r\nAskBeforeQuit = 0\r\n[Selection1]\r\nDescription = Alt\r\n"
        "QueryActive = 1\r\n[Foreign]\r\nKeep = no\r\n";
    WriteBytes("Quarnel.ini", old_file);
    const std::string message =
        "Das Dateiformat für die Programmeinstellungen hat sich geändert!\n"
        "Die Datei 'Quarnel.ini' wurde automatisch konvertiert.";

    ASSERT_EQ(Start(), StartOutcome::Run);
    // The backup holds the old bytes exactly.
    EXPECT_EQ(ReadBytes("Quarnel_ini.bak"), old_file);
    const std::string converted = ReadBytes("Quarnel.ini");
    EXPECT_NE(converted.find("Ini-Version = 2\r\n"), std::string::npos);
    EXPECT_NE(converted.find("[GUI]\r\n"), std::string::npos);
    EXPECT_NE(converted.find("Description = Alt\r\n"), std::string::npos);
    EXPECT_NE(converted.find("[Foreign]\r\nKeep = no\r\n"), std::string::npos);
    EXPECT_TRUE(dialogs.Saw(message));
    Stop();

    // A second start converts nothing more: no message, the backup unchanged and no further backup
    // file.
    dialogs.requests.clear();
    ASSERT_EQ(Start(), StartOutcome::Run);
    EXPECT_FALSE(dialogs.Saw(message));
    EXPECT_EQ(ReadBytes("Quarnel_ini.bak"), old_file);
    EXPECT_EQ(p::ListFiles(".", "Quarnel_ini*"), std::vector<std::string>{"Quarnel_ini.bak"});
}

TEST_F(StartupTest, VersionOneFileStaysWhenNoBackupCanBeMade) {
    const std::string old_file =
        "[Ini-Version]\r\nIni-Version = 1\r\n[Database]\r\nDBName = QuarnelTest\r\n"
        "[Foreign]\r\nKeep = ja\r\n";
    WriteBytes("Quarnel.ini", old_file);
    std::filesystem::create_directory("Quarnel_ini.bak");  // cannot be copied over

    ASSERT_EQ(Start(), StartOutcome::Run);
    // Without a backup the file keeps its old bytes and only the warning is shown.
    EXPECT_EQ(ReadBytes("Quarnel.ini"), old_file);
    EXPECT_EQ(dialogs.Texts(),
              std::vector<std::string>{"Die Sicherungskopie 'Quarnel_ini.bak' kann nicht angelegt "
                                       "werden!\nDie Datei 'Quarnel.ini' wird deshalb nicht "
                                       "konvertiert."});
    EXPECT_EQ(dialogs.requests[0].icon, p::MessageIcon::Warning);
}

TEST_F(StartupTest, ShutdownSavesGeometryWhenAskedAndRemovesTheResultFile) {
    // SaveGUISettingsAtEnd = 1 asks for the geometry to be written at shutdown.
    WriteBytes("Quarnel.ini", SettingsText("QuarnelTest", {0}, "SaveGUISettingsAtEnd = 1\r\n"));
    ASSERT_EQ(Start(), StartOutcome::Run);
    const std::filesystem::path result_file = App().ResultFilePath;
    ASSERT_FALSE(result_file.empty());
    EXPECT_EQ(result_file.parent_path(), dir / "run");
    // Content is written into the result file so its removal at shutdown can be seen.
    WriteBytes(result_file, "leftover");
    // The rectangle is x, y, width, height; width and height must reach the file.
    p::SetWindowGeometry(p::kMainWindow, {30, 40, 500, 300});
    Stop();

    EXPECT_FALSE(std::filesystem::exists(result_file));
    const std::string saved = ReadBytes("Quarnel.ini");
    EXPECT_NE(saved.find("Main_Width = 500\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Main_Height = 300\r\n"), std::string::npos);
}

TEST_F(StartupTest, ShutdownWithoutGeometrySavingLeavesTheFileAlone) {
    const std::string text = SettingsText("QuarnelTest", {0});
    WriteBytes("Quarnel.ini", text);
    ASSERT_EQ(Start(), StartOutcome::Run);
    Stop();
    // Byte equality shows a shutdown without that setting writes nothing.
    EXPECT_EQ(ReadBytes("Quarnel.ini"), text);
}

// A settings file that chooses a plug-in, and where it came from.
struct SettingsFileCase {
    // Used as the test name suffix.
    const char* name;
    // Cases marked here skip when no second account is available.
    bool needs_other_user;
    // Runs after the file is written with mode 0600 and changes its owner, mode or location.
    std::function<void(const OtherUser&)> arrange;
    const char* box;  // nullptr: the file is trusted
};

class SettingsFileTrustTest : public ProgramTest,
                              public ::testing::WithParamInterface<SettingsFileCase> {};

// Box shown when the file belongs to another account; the plug-in it names is then not used.
constexpr const char* kOtherOwnersFile =
    "Die Datei 'Quarnel.ini' gehört einem anderen Benutzer!\r\n"
    "Das darin eingestellte Plugin wird nicht verwendet.";
// Box shown when others or the group may write the file.
constexpr const char* kWritableFile =
    "Die Datei 'Quarnel.ini' ist für andere beschreibbar!\r\n"
    "Das darin eingestellte Plugin wird nicht verwendet.";

// Whoever can write the settings file must not choose code that the user's
// double click runs.
TEST_P(SettingsFileTrustTest, OnlyTheUsersOwnFileChoosesThePlugin) {
    const SettingsFileCase& c = GetParam();
    OtherUser user;
    if (c.needs_other_user) {
        RequireOtherUser(user);
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
    }
    ASSERT_EQ(Shell("sqlite3 test.db \"INSERT INTO t VALUES (1, 'eins')\""), 0);
    std::filesystem::create_directory("Plugins");
    // The example plug-in is copied under the name PluginFile gives, in the Plugins folder.
    std::filesystem::copy_file(QUARNEL_EXAMPLE_PLUGIN, "Plugins/beispiel.so");
    WriteBytes("Quarnel.ini",
               SettingsText("QuarnelTest", {0}, "UsePlugin = 1\r\nPluginFile = beispiel.so\r\n") +
                   "Selectstring1 = k\r\nSelectstring2 = v\r\nFromstring = t\r\n"
                   "Wherestring = k > 0\r\n");
    // Mode 0600 as a start, so only `arrange` makes the file foreign or writable.
    std::filesystem::permissions("Quarnel.ini", std::filesystem::perms(0600));
    c.arrange(user);
    ASSERT_EQ(Start(), StartOutcome::Run);
    // A rejected file gives exactly one warning box at start.
    if (c.box != nullptr) {
        ASSERT_EQ(dialogs.Texts(), (std::vector<std::string>{c.box}));
        EXPECT_EQ(dialogs.requests[0].icon, p::MessageIcon::Warning);
    } else {
        EXPECT_TRUE(dialogs.requests.empty()) << dialogs.Texts().front();
    }

    // A double click on a listed record.
    p::SetClipboardText("vorher");
    Pass({p::EventKind::Gadget, p::kMainWindow, kRunSelectedButton, 0, 0});
    ASSERT_TRUE(p::IsWindowOpen(p::kMessageWindow));
    p::DrainEvents();
    p::SimulateDoubleClick(kMessageResultList, 0);
    for (int pass = 0; pass < 4; ++pass) {
        RunEventLoopPass(0);
    }
    if (c.box != nullptr) {
        EXPECT_EQ(p::ClipboardText(), "1");
        EXPECT_FALSE(std::filesystem::exists("example-plugin.log"));
        // The warning is not repeated when the double click runs.
        EXPECT_EQ(dialogs.requests.size(), 1u) << "said more than once";
    } else {
        EXPECT_EQ(p::ClipboardText(), "vorher");
        // The log shows the plug-in was called with the record's key and value.
        EXPECT_EQ(ReadBytes("example-plugin.log"), "DoAction 1 4\n1\neins\n");
    }
}

// Moves the settings file into `folder` and puts a link of this user in its place, so the target's
// owner decides.
void MoveBehindLink(const char* folder) {
    std::filesystem::create_directory(folder);
    std::filesystem::rename("Quarnel.ini", std::string(folder) + "/Quarnel.ini");
    std::filesystem::create_symlink(std::string(folder) + "/Quarnel.ini", "Quarnel.ini");
}

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsFileTrustTest,
    ::testing::Values(SettingsFileCase{"AnotherUsers", true,
                                       [](const OtherUser& user) {
                                           ASSERT_TRUE(user.Own("Quarnel.ini"));
                                       },
                                       kOtherOwnersFile},
                      SettingsFileCase{"WritableByOthers", false,
                                       [](const OtherUser&) {
                                           // Mode 0606: others may write the file.
                                           std::filesystem::permissions(
                                               "Quarnel.ini", std::filesystem::perms(0606));
                                       },
                                       kWritableFile},
                      SettingsFileCase{"WritableByTheGroup", false,
                                       [](const OtherUser&) {
                                           // Mode 0660: group write counts as writable by others
                                           // too.
                                           std::filesystem::permissions(
                                               "Quarnel.ini", std::filesystem::perms(0660));
                                       },
                                       kWritableFile},
                      SettingsFileCase{"LinkToAnotherUsersFile", true,
                                       [](const OtherUser& user) {
                                           // The link is the user's own, but its target belongs to
                                           // the other account, which still rejects the plug-in.
                                           MoveBehindLink("fremd");
                                           ASSERT_TRUE(user.Own("fremd/Quarnel.ini"));
                                       },
                                       kOtherOwnersFile},
                      SettingsFileCase{"OwnLinkToOwnFile", false,
                                       [](const OtherUser&) { MoveBehindLink("eigen"); }, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarnel::testing
