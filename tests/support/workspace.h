// Test fixtures: a throw-away working directory with its own private
// temporary directory and ODBC data sources, recorded dialogs, the toolkit.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/toolkit.h"

namespace quarnel::testing {

// Starts the toolkit once per process (offscreen) and resets it per test.
void EnsureToolkit();

// Records every dialog request and answers from a script (default: OK for
// message boxes, Yes for questions, cancel for the date dialog).
struct DialogRecorder {
    std::vector<platform::DialogRequest> requests;
    std::deque<platform::DialogAnswer> answers;
    void Install();
    void Answer(platform::Answer answer) { answers.push_back({answer, 0}); }
    std::vector<std::string> Texts() const;
    bool Saw(const std::string& text) const;
};

// A fresh working directory per test: the current directory, the private
// temporary directory ($XDG_RUNTIME_DIR), the instance lock's folder
// ($QUARNEL_LOCK_DIR) and $ODBCINI all live below it.
class Workspace : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path dir;
    DialogRecorder dialogs;
};

// Sets (or with nullopt removes) an environment variable while it lives.
class EnvOverride {
public:
    EnvOverride(const char* name, std::optional<std::string> value);
    ~EnvOverride();
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

void WriteBytes(const std::filesystem::path& path, const std::string& bytes);
std::string ReadBytes(const std::filesystem::path& path);

// Appends a data source to odbc.ini in the current workspace and points
// $ODBCINI at that file. `attributes` are its "Key = value" lines.
void AddDataSource(const std::string& dsn, const std::string& attributes);

// Writes odbc.ini in the current workspace with a SQLite3 data source `dsn`
// on the database file `db_file` (relative to the workspace), and points
// $ODBCINI at it. Runs `sql` on the database with the sqlite3 shell first.
void MakeSqliteSource(const std::string& dsn, const std::string& db_file, const std::string& sql);

// Runs `work` over and over in a child process until a SIGKILL ends it
// `delay_us` microseconds in, and expects that end (a death test).
void KillMidWork(int delay_us, const std::function<void()>& work);

// Runs a shell command; returns its exit code.
int Shell(const std::string& command);

// How long a test waits for what is sure to come: a bound that no load on
// the machine reaches, never a time that the outcome depends on.
inline constexpr std::chrono::seconds kPatience{30};
// Checks `done` until it holds or `limit` has passed, pausing briefly
// between checks (`done` may run the event loop itself). True when it held.
bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = kPatience);

// Kills a process that the test started in the background and returns once
// it is gone or a zombie: by then the kernel has closed its files and freed
// its locks.
void KillProcess(int pid);

// While it lives, the files this process writes cannot grow beyond `bytes`,
// as on a full disk: such a write fails instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(long bytes);
    ~FileSizeLimit();
};

// While it lives, `path` is write-protected, also against root: a file
// cannot be written, a folder takes no new name and loses none (its files
// stay writable). Sealed() is false where that cannot be arranged.
class WriteProtected {
public:
    explicit WriteProtected(std::filesystem::path path);
    ~WriteProtected();
    bool Sealed() const { return sealed_; }

private:
    std::filesystem::path path_;
    bool as_root_ = false;
    bool sealed_ = false;
};

// The ways a file that exists can be kept from being written.
enum class WriteObstacle { Folder, OtherHolder, WriteProtected, Unreadable };
// Every obstacle that can be set up here: root reads every file.
std::vector<WriteObstacle> WriteObstacles();
std::string ObstacleName(WriteObstacle obstacle);

// While it lives, the existing file `path` cannot be written: a folder
// stands in its place, another holder has it open, it is write-protected,
// or it may be written but not read (so that starting it anew would lose
// it). At its end the holder lets go and the file is the owner's to read
// and write again; a folder stays for the test to see.
class BlockedFile {
public:
    BlockedFile(std::filesystem::path path, WriteObstacle obstacle);
    ~BlockedFile();
    BlockedFile(const BlockedFile&) = delete;
    BlockedFile& operator=(const BlockedFile&) = delete;
    bool Blocked() const { return blocked_; }

private:
    std::filesystem::path path_;
    WriteObstacle obstacle_;
    platform::DocumentFile holder_;
    std::optional<WriteProtected> protection_;
    bool blocked_ = false;
};

}  // namespace quarnel::testing
