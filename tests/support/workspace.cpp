/*
 * Shared fixtures and helpers for the tests. Workspace::SetUp makes a temporary directory, points
 * $XDG_RUNTIME_DIR, $QUARNEL_LOCK_DIR and $ODBCINI below it, makes it the current directory and
 * installs the dialog recorder; TearDown goes back and deletes it. Helpers that take relative
 * paths (odbc.ini, setup.sql, database files) resolve them against the current directory, so they
 * rely on SetUp having run. EnvOverride, FileSizeLimit, WriteProtected and BlockedFile each set up
 * a condition in the constructor and undo it in the destructor; BlockedFile uses WriteProtected
 * for one of its obstacles.
 */
#include "support/workspace.h"

#include <signal.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/os.h"

namespace quarnel::testing {

namespace {
// The directory to return to at TearDown; each Workspace::SetUp overwrites it.
std::filesystem::path g_original_dir;
}

void EnsureToolkit() {
    static char arg0[] = "quarnel_tests";
    // Static, so the argument pointers handed to the toolkit stay valid for the life of the
    // process.
    static char* argv[] = {arg0, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ASSERT_TRUE(platform::InitToolkit(1, argv));
}

void DialogRecorder::Install() {
    platform::SetDialogHandler([this](const platform::DialogRequest& request) {
        requests.push_back(request);
        // Scripted answers are used first in, first out, one per request of any kind; the defaults
        // below apply only once the script is used up.
        if (!answers.empty()) {
            platform::DialogAnswer answer = answers.front();
            answers.pop_front();
            return answer;
        }
        // The date check comes first, so a date request is cancelled whatever buttons it names.
        if (request.date) {
            return platform::DialogAnswer{platform::Answer::Cancel, 0};
        }
        if (request.buttons == platform::MessageButtons::YesNo) {
            return platform::DialogAnswer{platform::Answer::Yes, 0};
        }
        return platform::DialogAnswer{platform::Answer::Ok, 0};
    });
}

std::vector<std::string> DialogRecorder::Texts() const {
    std::vector<std::string> texts;
    for (const auto& request : requests) {
        texts.push_back(request.text);
    }
    return texts;
}

bool DialogRecorder::Saw(const std::string& text) const {
    for (const auto& request : requests) {
        if (request.text == text) {
            return true;
        }
    }
    return false;
}

void Workspace::SetUp() {
    // Taken before the change of directory further down.
    g_original_dir = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "quarnel-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    std::filesystem::create_directory(dir / "run");
    // Sets the mode to exactly owner read, write and execute, with nothing for group or others.
    std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    // Tests run side by side: each keeps its own instance lock.
    setenv("QUARNEL_LOCK_DIR", (dir / "run").c_str(), 1);
    setenv("ODBCINI", (dir / "odbc.ini").c_str(), 1);
    // The current directory changes only after the paths are set, and relative paths from here on
    // land inside the workspace.
    std::filesystem::current_path(dir);
    platform::ResetClock();
    dialogs.Install();
}

void Workspace::TearDown() {
    platform::SetDialogHandler(nullptr);
    // Leaves the workspace before deleting it, so the process does not sit in a removed directory.
    std::filesystem::current_path(g_original_dir);
    std::error_code ignored;
    // Owner rights are restored first so remove_all can enter and clear a workspace that a test
    // left unwritable.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(dir, ignored);
}

EnvOverride::EnvOverride(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) {
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
        old_ = old;
    }
    if (value) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
}

EnvOverride::~EnvOverride() {
    // A variable that was unset before is unset again rather than set to an empty value.
    if (old_) {
        setenv(name_, old_->c_str(), 1);
    } else {
        unsetenv(name_);
    }
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // For a missing file nothing is copied and the result is empty; KillProcess relies on that
    // once /proc drops the entry.
    text << in.rdbuf();
    return text.str();
}

void MakeSqliteSource(const std::string& dsn, const std::string& db_file, const std::string& sql) {
    const auto db_path = std::filesystem::absolute(db_file);
    if (!sql.empty()) {
        WriteBytes("setup.sql", sql);
        // On failure ASSERT_EQ returns here, so no data source is added.
        ASSERT_EQ(Shell("sqlite3 '" + db_path.string() + "' < setup.sql"), 0);
    }
    AddDataSource(dsn, "Driver = SQLite3\nDatabase = " + db_path.string() + "\n");
}

void AddDataSource(const std::string& dsn, const std::string& attributes) {
    const auto ini = std::filesystem::absolute("odbc.ini");
    // Append mode: each call adds a section, and the same dsn added twice gives two sections.
    std::ofstream out(ini, std::ios::app);
    out << "[" << dsn << "]\n" << attributes << "\n";
    out.close();
    setenv("ODBCINI", ini.c_str(), 1);
}

int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    // A command ended by a signal, or a shell that could not run, gives -1; otherwise the exit
    // code 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (done()) {
            return true;
        }
        // The deadline is checked after done, so done always runs at least once, even with a zero
        // limit.
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void KillProcess(int pid) {
    // A pid of 0 or below is skipped, since kill would then signal a process group; when kill
    // fails there is nothing to wait for.
    if (pid <= 0 || kill(pid, SIGKILL) != 0) {
        return;
    }
    const std::filesystem::path stat = "/proc/" + std::to_string(pid) + "/stat";
    const bool ended = Eventually([&stat] {
        // "pid (name) state ...": the state follows the name's last ")".
        const std::string line = ReadBytes(stat);
        const std::size_t name_end = line.rfind(')');
        // rfind copes with names holding ")": in "42 (a) b) Z 1" the last ")" is at 8 and the
        // state at 10 is 'Z'; an empty line means the entry is already gone.
        return line.empty() || (name_end != std::string::npos && name_end + 2 < line.size() &&
                                line[name_end + 2] == 'Z');
    });
    EXPECT_TRUE(ended) << "process " << pid << " outlived SIGKILL";
}

FileSizeLimit::FileSizeLimit(long bytes) {
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG; in the shell that system()
    // starts, $PPID is this test process, so the limit lands on it.
    std::signal(SIGXFSZ, SIG_IGN);
    // The soft limit only: it can be lifted again without privileges.
    EXPECT_EQ(Shell("prlimit --pid $PPID --fsize=" + std::to_string(bytes) + ":"), 0);
}

FileSizeLimit::~FileSizeLimit() {
    EXPECT_EQ(Shell("prlimit --pid $PPID --fsize=unlimited:"), 0);
}

WriteProtected::WriteProtected(std::filesystem::path path) : path_(std::move(path)) {
    // Root passes the permission bits: the immutable flag stops it instead.
    as_root_ = Shell("test \"$(id -u)\" -eq 0") == 0;
    const std::string quoted = "'" + path_.string() + "'";
    // sealed_ is true only when chattr or chmod exits with 0; chattr's error output is discarded.
    sealed_ = Shell(as_root_ ? "chattr +i " + quoted + " 2>/dev/null" : "chmod a-w " + quoted) == 0;
}

WriteProtected::~WriteProtected() {
    if (sealed_) {
        const std::string quoted = "'" + path_.string() + "'";
        // Only the owner's write bit is given back; other bits that chmod a-w cleared stay off.
        Shell(as_root_ ? "chattr -i " + quoted : "chmod u+w " + quoted);
    }
}

std::vector<WriteObstacle> WriteObstacles() {
    std::vector<WriteObstacle> obstacles = {WriteObstacle::Folder, WriteObstacle::OtherHolder,
                                            WriteObstacle::WriteProtected};
    // Same root test as RunningAsRoot.
    if (Shell("test \"$(id -u)\" -eq 0") != 0) {
        obstacles.push_back(WriteObstacle::Unreadable);
    }
    return obstacles;
}

std::string ObstacleName(WriteObstacle obstacle) {
    switch (obstacle) {
        case WriteObstacle::Folder:
            return "a folder in its place";
        case WriteObstacle::OtherHolder:
            return "held by another";
        case WriteObstacle::WriteProtected:
            return "write-protected";
        case WriteObstacle::Unreadable:
            return "unreadable";
    }
    // Only reached for a value outside the four enumerators.
    return "";
}

BlockedFile::BlockedFile(std::filesystem::path path, WriteObstacle obstacle)
    : path_(std::move(path)), obstacle_(obstacle) {
    switch (obstacle) {
        case WriteObstacle::Folder:
            // create_directory is true only when it made the directory here.
            std::filesystem::remove(path_);
            blocked_ = std::filesystem::create_directory(path_);
            break;
        case WriteObstacle::OtherHolder: {
            std::string contents;
            // Counts as blocked only when this holder got read-write access; holder_ keeps it open
            // until the destructor.
            blocked_ = platform::OpenDocument(path_.string(), holder_, contents) ==
                       platform::OpenResult::ReadWrite;
            break;
        }
        case WriteObstacle::WriteProtected:
            protection_.emplace(path_);
            blocked_ = protection_->Sealed();
            break;
        case WriteObstacle::Unreadable:
            // Owner write alone, so a 0644 file becomes 0200.
            std::filesystem::permissions(path_, std::filesystem::perms::owner_write);
            blocked_ = true;
            break;
    }
}

BlockedFile::~BlockedFile() {
    // Called for every obstacle, also when holder_ was never opened.
    platform::CloseDocument(holder_);
    // Lifting the protection first lets the permission change below go through on an immutable
    // file.
    protection_.reset();
    // Files get owner read and write back; a folder is left as it is for the test to inspect.
    if (obstacle_ != WriteObstacle::Folder) {
        std::error_code ignored;
        std::filesystem::permissions(
            path_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
            ignored);
    }
}

void KillMidWork(int delay_us, const std::function<void()>& work) {
    // The block runs in a child process; work loops forever, so only the detached thread's SIGKILL
    // ends the child, and any stderr output is accepted.
    EXPECT_EXIT(
        {
            std::thread([delay_us] {
                std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
                std::raise(SIGKILL);
            }).detach();
            for (;;) {
                work();
            }
        },
        ::testing::KilledBySignal(SIGKILL), "");
}

}  // namespace quarnel::testing
