#include "platform/os.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <malloc.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/posix_io.h"

namespace quarnel::platform {

namespace {

struct OsState {
    // A set test clock freezes both values; the one not set stays at what
    // it read when the clock was first set.
    bool test_clock = false;
    bool real_tick = false;
    std::uint32_t test_tick = 0;
    std::int64_t test_local = 0;
    int instance_lock_fd = -1;
    std::string runtime_root = "/run/user";
    // The folder made for this process alone when the stable one could not
    // be used, and the temporary base it was made in.
    std::string own_temp_dir;
    std::string own_temp_base;
};

OsState os;

std::uint32_t RealTickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                    static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

std::int64_t RealLocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return static_cast<std::int64_t>(timegm(&local));
}

void FreezeClock() {
    if (!os.test_clock) {
        os.test_clock = true;
        os.test_tick = RealTickCount();
        os.test_local = RealLocalNow();
    }
}

bool WriteString(int fd, const std::string& bytes) {
    return WriteAll(bytes.data(), bytes.size(),
                    [fd](const char* part, std::size_t left) { return ::write(fd, part, left); });
}

bool ReadAll(int fd, std::string& bytes) {
    bytes.clear();
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            return true;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

bool IsRegularFile(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// Exclusive, without waiting. False also when another holder has it.
bool TryLock(int fd) {
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc < 0 && errno == EINTR);
    return rc == 0;
}

// Exclusive, waiting a short while for a holder that is rewriting the file;
// false rather than hang on one that never lets go.
bool LockSoon(int fd) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (TryLock(fd)) {
            return true;
        }
        SleepMs(5);
    }
    return false;
}

// The last `max_bytes` of an open file and its size.
bool ReadTail(int fd, std::size_t max_bytes, std::string& tail, std::uint64_t& size) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return false;
    }
    size = static_cast<std::uint64_t>(info.st_size);
    const std::uint64_t want = std::min<std::uint64_t>(size, max_bytes);
    tail.resize(static_cast<std::size_t>(want));
    std::size_t done = 0;
    while (done < tail.size()) {
        const ssize_t n = ::pread(fd, tail.data() + done, tail.size() - done,
                                  static_cast<off_t>(size - want + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // The file shrank meanwhile: what was read stays.
            tail.resize(done);
            return n == 0;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void CloseFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Someone else's link in a folder that others can write may have been
// planted to turn our write onto a file of their choosing; the kernel's
// protected links follow the same rule where they are switched on.
bool MayFollow(const struct stat& link, const struct stat& folder) {
    const bool shared = (folder.st_mode & (S_ISVTX | S_IWGRP | S_IWOTH)) != 0;
    return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// The kernel's own bound on links in one path.
constexpr int kMostLinks = 40;

// The file a path names, as an absolute path without links: each link on
// the way is followed only when MayFollow allows it. A missing last name
// stands for itself.
std::optional<std::string> ResolveTarget(const std::string& path) {
    if (path.empty()) {
        return std::nullopt;
    }
    std::string done = "/";
    if (path.front() != '/') {
        std::error_code error;
        done = std::filesystem::current_path(error).string();
        if (error) {
            return std::nullopt;
        }
    }
    // The names still to walk, the next one last.
    std::vector<std::string> left;
    const auto push_names = [&left](const std::filesystem::path& names) {
        std::vector<std::string> in_order;
        for (const auto& name : names.relative_path()) {
            in_order.push_back(name.string());
        }
        left.insert(left.end(), in_order.rbegin(), in_order.rend());
    };
    push_names(path);
    int links = 0;
    while (!left.empty()) {
        const std::string name = std::move(left.back());
        left.pop_back();
        if (name.empty() || name == ".") {
            continue;
        }
        if (name == "..") {
            done = std::filesystem::path(done).parent_path().string();
            continue;
        }
        const std::string next = done == "/" ? "/" + name : done + "/" + name;
        struct stat info {};
        if (::lstat(next.c_str(), &info) != 0) {
            if (errno == ENOENT && left.empty()) {
                return next;
            }
            return std::nullopt;
        }
        if (!S_ISLNK(info.st_mode)) {
            done = next;
            continue;
        }
        struct stat folder {};
        if (++links > kMostLinks || ::stat(done.c_str(), &folder) != 0 ||
            !MayFollow(info, folder)) {
            return std::nullopt;
        }
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(next, error);
        if (error) {
            return std::nullopt;
        }
        if (target.is_absolute()) {
            done = "/";
        }
        push_names(target);
    }
    return done;
}

void SyncDirectory(const std::string& dir) {
    const int fd = RetryOpen(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool SameFile(int fd, const std::string& path) {
    struct stat by_fd {};
    struct stat by_path {};
    return ::fstat(fd, &by_fd) == 0 && ::lstat(path.c_str(), &by_path) == 0 &&
           by_fd.st_dev == by_path.st_dev && by_fd.st_ino == by_path.st_ino;
}

// Opens the file a name stands for now, for writing when allowed, and takes
// the lock; `held` says whether both worked. -1 when it is no regular file
// or stands behind a link that is not followed.
int OpenHeld(const std::string& path, bool& held) {
    for (int attempt = 0;; ++attempt) {
        const std::optional<std::string> target = ResolveTarget(path);
        if (!target) {
            return -1;
        }
        // O_NONBLOCK keeps a FIFO under that name from hanging the open;
        // O_NOFOLLOW, a link put there since, from being followed.
        const int flags = O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;
        int fd = RetryOpen(target->c_str(), O_RDWR | flags);
        bool writable = fd >= 0;
        if (fd < 0) {
            fd = RetryOpen(target->c_str(), O_RDONLY | flags);
        }
        if (fd < 0) {
            return -1;
        }
        if (!IsRegularFile(fd)) {
            ::close(fd);
            return -1;
        }
        // A read-only holder still takes the lock: like a reader that shares
        // the file for reading only, it keeps writers out while it reads.
        const bool locked = TryLock(fd);
        // The last holder may have renamed a new file over the one opened
        // before the lock came free: hold the one the name stands for now.
        if (locked && !SameFile(fd, *target) && attempt < 3) {
            ::close(fd);
            continue;
        }
        held = locked && writable;
        return fd;
    }
}

std::string FolderOf(const std::filesystem::path& target) {
    return target.has_parent_path() ? target.parent_path().string() : std::string(".");
}

// A finished replacement has this name only between its link and its
// rename. One fixed name per document: a crash in between leaves at most
// this one whole copy, which the next holder removes.
std::string PendingName(const std::filesystem::path& target) {
    return FolderOf(target) + "/." + target.filename().string() + ".new";
}

void RemovePendingCopy(const std::string& path) {
    if (const std::optional<std::string> target = ResolveTarget(path)) {
        ::unlink(PendingName(*target).c_str());
    }
}

bool NoNewFileThere(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

// An unnamed file in `dir`: nothing of it is left after a crash until it is
// linked. -1 with errno set when that fails.
int OpenUnnamed(const std::string& dir, mode_t mode) {
    return RetryOpen(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
}

bool NameUnnamed(int fd, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool WriteFlushed(int fd, const std::string& contents) {
    return ::lseek(fd, 0, SEEK_SET) == 0 && WriteString(fd, contents) && ::fsync(fd) == 0;
}

// The way of a folder that takes no new file. Space is taken before the
// first byte is overwritten, so a full disk leaves the old contents.
bool RewriteInPlace(int fd, const std::string& contents, mode_t mode) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return false;
    }
    if ((info.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0) {
        return false;
    }
    const auto size = static_cast<off_t>(contents.size());
    if (size > info.st_size && ::posix_fallocate(fd, 0, size) != 0) {
        return false;
    }
    return WriteFlushed(fd, contents) && ::ftruncate(fd, size) == 0 && ::fsync(fd) == 0;
}

// A new file, written and flushed under a name of its own, locked so that
// no other process claims it once it takes the document's name. -1 when no
// file can be made in the folder; `no_room` then tells a folder that takes
// no new file from other failures.
int OpenNewFile(const std::string& target, mode_t mode, bool& named, bool& no_room) {
    named = false;
    no_room = false;
    int fd = OpenUnnamed(FolderOf(target), 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // The file system has no unnamed files: the pending name from the start.
        const std::string pending = PendingName(target);
        ::unlink(pending.c_str());
        fd = RetryOpen(pending.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        named = fd >= 0;
    }
    if (fd < 0) {
        no_room = NoNewFileThere(errno);
        return -1;
    }
    if (!TryLock(fd) || ::fchmod(fd, mode) != 0) {
        ::close(fd);
        if (named) {
            ::unlink(PendingName(target).c_str());
        }
        return -1;
    }
    return fd;
}

void DropNewFile(int fd, bool named, const std::string& target) {
    ::close(fd);
    if (named) {
        ::unlink(PendingName(target).c_str());
    }
}

int WriteNewFile(const std::string& target, const std::string& contents, mode_t mode, bool& named,
                 bool& no_room) {
    const int fd = OpenNewFile(target, mode, named, no_room);
    if (fd >= 0 && !WriteFlushed(fd, contents)) {
        DropNewFile(fd, named, target);
        return -1;
    }
    return fd;
}

// Gives the written file the target's name, replacing the old file.
bool TakeName(int fd, bool named, const std::string& target) {
    const std::string pending = PendingName(target);
    if (!named) {
        ::unlink(pending.c_str());
        if (!NameUnnamed(fd, pending)) {
            return false;
        }
    }
    if (::rename(pending.c_str(), target.c_str()) != 0) {
        ::unlink(pending.c_str());
        return false;
    }
    return true;
}

// Gives the written file the target's name only while no file has it.
bool TakeFreeName(int fd, bool named, const std::string& target) {
    if (!named) {
        return NameUnnamed(fd, target);
    }
    const std::string pending = PendingName(target);
    const bool linked = ::link(pending.c_str(), target.c_str()) == 0;
    const int error = errno;
    ::unlink(pending.c_str());
    errno = error;
    return linked;
}

// A folder of this user's own that no one else can write.
bool IsPrivateFolder(const struct stat& info) {
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 022) == 0;
}

// $TMPDIR when it is an absolute path, else /tmp; without a trailing "/".
std::string TempBase() {
    std::string base = "/tmp";
    if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && tmp[0] == '/') {
        base = tmp;
        while (base.size() > 1 && base.back() == '/') {
            base.pop_back();
        }
    }
    return base;
}

// The private temporary directory that every start of this user finds:
// $XDG_RUNTIME_DIR, else quarnel-<uid> in the temporary base. Empty when
// neither is a folder of ours that no one else can write.
std::string StablePrivateDir() {
    // Anyone may set the variable: a folder others can enter or that belongs
    // to someone else is no private place.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime) {
        struct stat info {};
        if (::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
            (info.st_mode & 07777) == 0700) {
            std::string dir = runtime;
            if (dir.back() != '/') {
                dir += '/';
            }
            return dir;
        }
    }
    const std::string dir = TempBase() + "/quarnel-" + std::to_string(::getuid());
    if (::mkdir(dir.c_str(), 0700) < 0 && errno != EEXIST) {
        return {};
    }
    // In a shared directory someone else may have planted the name first.
    struct stat info {};
    if (::lstat(dir.c_str(), &info) < 0 || !IsPrivateFolder(info)) {
        return {};
    }
    return dir + '/';
}

// Makes `dir` with mode 0700 when it is missing and opens it. -1 with a
// reason when it cannot be made, or is a link, no folder, someone else's or
// writable by others.
int OpenOwnFolder(const std::string& dir, std::string& reason) {
    if (::mkdir(dir.c_str(), 0700) < 0 && errno != EEXIST) {
        reason = "Der Ordner '" + dir + "' kann nicht angelegt werden: " + std::strerror(errno);
        return -1;
    }
    const int fd = RetryOpen(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        if (fd >= 0) {
            ::close(fd);
        }
        reason = "Der Ordner '" + dir + "' ist kein eigener Ordner des Benutzers.";
        return -1;
    }
    if ((info.st_mode & 022) != 0) {
        ::close(fd);
        reason = "Der Ordner '" + dir + "' kann auch von anderen Benutzern beschrieben werden.";
        return -1;
    }
    return fd;
}

// $XDG_<kind>_HOME when it is an absolute path, else ~/<fallback>; empty
// without either.
std::string UserBaseFolder(const char* variable, const char* fallback) {
    if (const char* set = std::getenv(variable); set != nullptr && set[0] == '/') {
        return set;
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return std::string(home) + "/" + fallback;
    }
    return {};
}

// The user's own state folder for the instance lock, ending with "/", or
// empty when it cannot be used.
std::string StateLockDir() {
    const std::string base = UserBaseFolder("XDG_STATE_HOME", ".local/state");
    if (base.empty()) {
        return {};
    }
    std::error_code error;
    std::filesystem::create_directories(base, error);
    std::string reason;
    const int fd = OpenOwnFolder(base + "/quarnel", reason);
    if (fd < 0) {
        return {};
    }
    ::close(fd);
    return base + "/quarnel/";
}

bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::string SearchPath(const std::string& name) {
    if (name.empty()) {
        return {};
    }
    if (name.find('/') != std::string::npos) {
        return IsExecutableFile(name) ? name : std::string();
    }
    std::string path_list;
    if (const char* env = std::getenv("PATH")) {
        path_list = env;
    } else {
        path_list = "/usr/local/bin:/usr/bin:/bin";
    }
    std::size_t start = 0;
    while (start <= path_list.size()) {
        std::size_t end = path_list.find(':', start);
        if (end == std::string::npos) {
            end = path_list.size();
        }
        // An empty entry would mean the working directory, which holds the
        // user's workspace files, not programs.
        if (end > start) {
            std::string candidate = path_list.substr(start, end - start);
            if (candidate.back() != '/') {
                candidate += '/';
            }
            candidate += name;
            if (IsExecutableFile(candidate)) {
                return candidate;
            }
        }
        start = end + 1;
    }
    return {};
}

}  // namespace

// ---------------------------------------------------------------- clock

std::uint32_t TickCount() {
    return os.test_clock && !os.real_tick ? os.test_tick : RealTickCount();
}

void ShareMainMemoryArena() {
    mallopt(M_ARENA_MAX, 1);
}

void SleepMs(int ms) {
    if (ms <= 0) {
        return;
    }
    if (os.test_clock) {
        // Code waiting on the tick count must still see time pass.
        os.test_tick += static_cast<std::uint32_t>(ms);
    }
    timespec wait{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    while (::nanosleep(&wait, &wait) < 0 && errno == EINTR) {
    }
}

std::int64_t LocalNow() {
    return os.test_clock ? os.test_local : RealLocalNow();
}

void SetTestTick(std::uint32_t tick) {
    FreezeClock();
    os.test_tick = tick;
}

void AdvanceTestTick(std::uint32_t ms) {
    FreezeClock();
    os.test_tick += ms;
}

void SetTestLocalTime(std::int64_t seconds) {
    FreezeClock();
    os.test_local = seconds;
}

void LetTestTickRun() {
    os.real_tick = true;
}

void ResetClock() {
    os.test_clock = false;
    os.real_tick = false;
}

// ---------------------------------------------------------------- directories and files

std::string PrivateTempDir() {
    const std::string stable = StablePrivateDir();
    if (!stable.empty()) {
        return stable;
    }
    // Someone else holds the usual name: a folder of our own that nobody
    // can name in advance, for this process only.
    const std::string base = TempBase();
    if (!os.own_temp_dir.empty() && os.own_temp_base == base) {
        struct stat info {};
        if (::lstat(os.own_temp_dir.c_str(), &info) == 0 && IsPrivateFolder(info)) {
            return os.own_temp_dir + '/';
        }
    }
    std::string name = base + "/quarnel-" + std::to_string(::getuid()) + "-XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) {
        return {};
    }
    os.own_temp_dir = name;
    os.own_temp_base = base;
    return name + '/';
}

void ReleasePrivateTempDir() {
    if (!os.own_temp_dir.empty()) {
        ::rmdir(os.own_temp_dir.c_str());
        os.own_temp_dir.clear();
        os.own_temp_base.clear();
    }
}

int RemoveFilesOfEndedProcesses(const std::string& dir, const std::string& prefix,
                                const std::string& suffix) {
    DIR* listing = ::opendir(dir.c_str());
    if (listing == nullptr) {
        return 0;
    }
    const int dir_fd = ::dirfd(listing);
    int removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) ||
            !name.ends_with(suffix)) {
            continue;
        }
        const std::string_view digits =
            name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        pid_t pid = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), pid);
        if (error != std::errc() || end != digits.data() + digits.size() || pid <= 0 ||
            pid == ::getpid()) {
            continue;
        }
        struct stat info {};
        if (::fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
            continue;
        }
        // A process that is there, also one of someone else's, keeps its file.
        if (::kill(pid, 0) == 0 || errno != ESRCH) {
            continue;
        }
        if (::unlinkat(dir_fd, entry->d_name, 0) == 0) {
            ++removed;
        }
    }
    ::closedir(listing);
    return removed;
}

bool FileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::string FindDataFile(const std::string& name) {
    if (FileExists(name)) {
        return name;
    }
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const std::filesystem::path installed =
            self.parent_path().parent_path() / "share" / "quarnel" / name;
        if (FileExists(installed.string())) {
            return installed.string();
        }
    }
    return name;
}

bool EnterUserDataFolder(std::string& reason) {
    const std::string base = UserBaseFolder("XDG_DATA_HOME", ".local/share");
    if (base.empty()) {
        reason = "Weder XDG_DATA_HOME noch HOME ist gesetzt.";
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(base, error);
    const std::string dir = base + "/quarnel";
    // The folder holds the database password: it must be the user's own,
    // and a folder others can write would let them plant files and links.
    const int fd = OpenOwnFolder(dir, reason);
    if (fd < 0) {
        return false;
    }
    const bool entered = ::fchdir(fd) == 0;
    if (!entered) {
        reason =
            "In den Ordner '" + dir + "' kann nicht gewechselt werden: " + std::strerror(errno);
    }
    ::close(fd);
    return entered;
}

bool RemoveFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

bool CopyFile(const std::string& from, const std::string& to) {
    const std::optional<std::string> source = ResolveTarget(from);
    const std::optional<std::string> target = ResolveTarget(to);
    if (!source || !target) {
        return false;
    }
    const int flags = O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;
    const int in = RetryOpen(source->c_str(), O_RDONLY | flags);
    if (in < 0) {
        return false;
    }
    struct stat from_info {};
    std::string bytes;
    if (::fstat(in, &from_info) != 0 || !S_ISREG(from_info.st_mode) || !ReadAll(in, bytes)) {
        ::close(in);
        return false;
    }
    ::close(in);
    // Takes the source's mode along, so a copy of a private file stays private.
    const mode_t mode = from_info.st_mode & 07777;
    const int out = RetryOpen(target->c_str(), O_WRONLY | O_CREAT | flags, mode);
    if (out < 0) {
        return false;
    }
    struct stat to_info {};
    const bool ok = ::fstat(out, &to_info) == 0 && S_ISREG(to_info.st_mode) &&
                    !(to_info.st_dev == from_info.st_dev && to_info.st_ino == from_info.st_ino) &&
                    ::fchmod(out, mode) == 0 && ::ftruncate(out, 0) == 0 && WriteString(out, bytes);
    return ::close(out) == 0 && ok;
}

std::vector<std::string> ListFiles(const std::string& dir, const std::string& pattern) {
    std::vector<std::string> names;
    DIR* listing = ::opendir(dir.empty() ? "." : dir.c_str());
    if (listing == nullptr) {
        return names;
    }
    const int dir_fd = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        const char* name = entry->d_name;
        if (::fnmatch(pattern.c_str(), name, FNM_PERIOD) != 0) {
            continue;
        }
        struct stat info {};
        if (::fstatat(dir_fd, name, &info, 0) == 0 && S_ISREG(info.st_mode)) {
            names.emplace_back(name);
        }
    }
    ::closedir(listing);
    std::sort(names.begin(), names.end());
    return names;
}

bool ReadFile(const std::string& path, std::string& contents) {
    const int fd = RetryOpen(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    const bool ok = IsRegularFile(fd) && ReadAll(fd, contents);
    ::close(fd);
    return ok;
}

namespace {

// Opens `path` as a document; `read` takes what it needs before the file
// counts as open, and a read that fails leaves it closed.
OpenResult OpenDocumentWith(const std::string& path, DocumentFile& file,
                            const std::function<bool(int)>& read) {
    CloseDocument(file);
    file.path = path;
    bool held = false;
    const int fd = OpenHeld(path, held);
    if (fd < 0) {
        return OpenResult::Failed;
    }
    if (read && !read(fd)) {
        ::close(fd);
        return OpenResult::Failed;
    }
    file.fd = fd;
    file.writable = held;
    if (held) {
        RemovePendingCopy(path);
    }
    return held ? OpenResult::ReadWrite : OpenResult::ReadOnly;
}

}  // namespace

OpenResult OpenDocument(const std::string& path, DocumentFile& file, std::string& contents) {
    contents.clear();
    return OpenDocumentWith(path, file, [&contents](int fd) {
        if (!ReadAll(fd, contents)) {
            contents.clear();
            return false;
        }
        return true;
    });
}

OpenResult OpenDocumentTail(const std::string& path, DocumentFile& file, std::size_t max_bytes,
                            std::string& tail, std::uint64_t& size) {
    tail.clear();
    size = 0;
    return OpenDocumentWith(path, file, [&](int fd) {
        if (!ReadTail(fd, max_bytes, tail, size)) {
            tail.clear();
            return false;
        }
        return true;
    });
}

bool ReadFileTail(const std::string& path, std::size_t max_bytes, std::string& tail,
                  std::uint64_t& size) {
    tail.clear();
    size = 0;
    const std::optional<std::string> target = ResolveTarget(path);
    if (!target) {
        return false;
    }
    const int fd = RetryOpen(target->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    const bool ok = IsRegularFile(fd) && ReadTail(fd, max_bytes, tail, size);
    ::close(fd);
    return ok;
}

bool AppendToFile(const std::string& path, std::string_view bytes, int mode, bool own_line,
                  std::uint64_t& size) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const std::optional<std::string> target = ResolveTarget(path);
        if (!target) {
            return false;
        }
        const int flags = O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;
        int fd = RetryOpen(target->c_str(), flags, static_cast<mode_t>(mode) & 07777);
        if (fd < 0) {
            return false;
        }
        if (!IsRegularFile(fd) || !LockSoon(fd)) {
            CloseFd(fd);
            return false;
        }
        // A rewrite renamed a new file over the name before the lock came free.
        if (!SameFile(fd, *target)) {
            CloseFd(fd);
            continue;
        }
        struct stat info {};
        bool ok = ::fstat(fd, &info) == 0;
        std::string line;
        if (ok && own_line && info.st_size > 0) {
            char last = '\n';
            ok = ::pread(fd, &last, 1, info.st_size - 1) == 1;
            if (last != '\n') {
                line = "\n";
            }
        }
        line.append(bytes);
        ok = ok && WriteString(fd, line) && ::fstat(fd, &info) == 0;
        size = ok ? static_cast<std::uint64_t>(info.st_size) : 0;
        CloseFd(fd);
        return ok;
    }
    return false;
}

bool CreateDocument(const std::string& path, DocumentFile& file) {
    CloseDocument(file);
    file.path = path;
    bool held = false;
    const int fd = OpenHeld(path, held);
    if (fd >= 0) {
        if (!held) {
            ::close(fd);
            return false;
        }
        file.fd = fd;
        file.writable = true;
        RemovePendingCopy(path);
        return true;
    }
    // Only a name that nothing stands at yet, in a folder that exists.
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 || errno != ENOENT) {
        return false;
    }
    const std::filesystem::path name(path);
    if (::stat(FolderOf(name).c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return false;
    }
    file.writable = true;
    return true;
}

FileTrust TrustOfOpen(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return FileTrust::OtherOwner;
    }
    if (info.st_uid != ::geteuid() && info.st_uid != 0) {
        return FileTrust::OtherOwner;
    }
    return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 ? FileTrust::WritableByOthers : FileTrust::Own;
}

FileTrust DocumentTrust(const DocumentFile& file) {
    // A file that is not there yet will be made by the program itself.
    return file.fd < 0 ? FileTrust::Own : TrustOfOpen(file.fd);
}

bool ReplaceDocument(DocumentFile& file, const std::string& contents, int mode, bool private_only) {
    if (!file.writable) {
        return false;
    }
    const std::optional<std::string> target = ResolveTarget(file.path);
    if (!target) {
        return false;
    }
    const mode_t strip = private_only ? 077 : 0;
    mode_t new_mode = static_cast<mode_t>(mode) & 07777 & ~strip;
    if (file.fd >= 0) {
        struct stat old_info {};
        if (::fstat(file.fd, &old_info) != 0) {
            return false;
        }
        new_mode = old_info.st_mode & 07777 & ~strip;
    } else {
        // A new file takes the mode as the process's umask allows it.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        new_mode &= ~mask;
    }

    bool named = false;
    bool no_room = false;
    const int fd = WriteNewFile(*target, contents, new_mode, named, no_room);
    if (fd < 0) {
        return no_room && file.fd >= 0 && RewriteInPlace(file.fd, contents, new_mode);
    }
    if (file.fd < 0 && !TakeFreeName(fd, named, *target)) {
        const bool made_meanwhile = errno == EEXIST;
        ::close(fd);
        if (!made_meanwhile || !CreateDocument(file.path, file)) {
            return false;
        }
        return ReplaceDocument(file, contents, mode, private_only);
    }
    if (file.fd >= 0 && !TakeName(fd, named, *target)) {
        ::close(fd);
        return false;
    }
    SyncDirectory(FolderOf(*target));
    CloseFd(file.fd);
    file.fd = fd;
    return true;
}

void CloseDocument(DocumentFile& file) {
    CloseFd(file.fd);
    file.writable = false;
}

OpenResult OpenDocumentUnread(const std::string& path, DocumentFile& file) {
    return OpenDocumentWith(path, file, {});
}

std::int64_t ReadDocumentPart(DocumentFile& file, char* data, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(file.fd, data, size);
        if (n >= 0 || errno != EINTR) {
            return n;
        }
    }
}

bool StartDocumentReplacement(DocumentFile& file, DocumentReplacement& replacement) {
    replacement = DocumentReplacement{};
    if (!file.writable || file.fd < 0) {
        return false;
    }
    const std::optional<std::string> target = ResolveTarget(file.path);
    struct stat old_info {};
    if (!target || ::fstat(file.fd, &old_info) != 0) {
        return false;
    }
    replacement.target = *target;
    replacement.mode = static_cast<int>(old_info.st_mode & 07777);
    bool no_room = false;
    replacement.fd = OpenNewFile(*target, old_info.st_mode & 07777, replacement.named, no_room);
    replacement.in_place = replacement.fd < 0 && no_room;
    return replacement.fd >= 0 || replacement.in_place;
}

bool AddToDocumentReplacement(DocumentReplacement& replacement, std::string_view bytes) {
    if (replacement.failed) {
        return false;
    }
    if (replacement.in_place) {
        replacement.gathered.append(bytes);
        return true;
    }
    const int fd = replacement.fd;
    replacement.failed =
        fd < 0 || !WriteAll(bytes.data(), bytes.size(), [fd](const char* part, std::size_t left) {
            return ::write(fd, part, left);
        });
    return !replacement.failed;
}

bool FinishDocumentReplacement(DocumentFile& file, DocumentReplacement& replacement) {
    if (replacement.failed) {
        AbandonDocumentReplacement(replacement);
        return false;
    }
    if (replacement.in_place) {
        const bool written =
            RewriteInPlace(file.fd, replacement.gathered, static_cast<mode_t>(replacement.mode));
        replacement = DocumentReplacement{};
        return written;
    }
    if (replacement.fd < 0 || ::fsync(replacement.fd) != 0 ||
        !TakeName(replacement.fd, replacement.named, replacement.target)) {
        AbandonDocumentReplacement(replacement);
        return false;
    }
    SyncDirectory(FolderOf(replacement.target));
    CloseFd(file.fd);
    file.fd = replacement.fd;
    replacement = DocumentReplacement{};
    return true;
}

void AbandonDocumentReplacement(DocumentReplacement& replacement) {
    if (replacement.fd >= 0) {
        DropNewFile(replacement.fd, replacement.named, replacement.target);
    }
    replacement = DocumentReplacement{};
}

bool MakeFilePrivate(const std::string& path) {
    const std::optional<std::string> target = ResolveTarget(path);
    if (!target) {
        return false;
    }
    const int fd = RetryOpen(target->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    const bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                    ((info.st_mode & 077) == 0 || ::fchmod(fd, info.st_mode & 07700) == 0);
    ::close(fd);
    return ok;
}

// ---------------------------------------------------------------- single instance

namespace {

struct LockPlace {
    std::string dir;  // ending with "/", empty when there is none
    bool per_host = false;
};

// /tmp is no place for it: its name can be taken by someone else first, and
// where it lies there depends on the environment of each start.
LockPlace InstanceLockPlace() {
    if (const char* given = std::getenv("QUARNEL_LOCK_DIR"); given != nullptr && *given) {
        std::string dir = given;
        if (dir.back() != '/') {
            dir += '/';
        }
        return {dir, false};
    }
    const std::string user_dir = os.runtime_root + "/" + std::to_string(::getuid());
    struct stat info {};
    if (::lstat(user_dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == ::getuid()) {
        return {user_dir + '/', false};
    }
    if (std::string state = StateLockDir(); !state.empty()) {
        return {std::move(state), true};
    }
    return {StablePrivateDir(), false};
}

std::string HostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) {
        return "localhost";
    }
    std::string host = name;
    std::replace(host.begin(), host.end(), '/', '_');
    return host;
}

}  // namespace

std::string InstanceLockDir() {
    return InstanceLockPlace().dir;
}

void SetUserRuntimeRoot(const std::string& root) {
    os.runtime_root = root;
}

LockResult AcquireInstanceLock(const std::string& name) {
    const LockPlace place = InstanceLockPlace();
    if (place.dir.empty()) {
        return LockResult::Failed;
    }
    const std::string path = place.dir + name + (place.per_host ? "@" + HostName() : "") + ".lock";
    const int fd = RetryOpen(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return LockResult::Failed;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held ? LockResult::HeldElsewhere : LockResult::Failed;
    }
    ReleaseInstanceLock();
    os.instance_lock_fd = fd;
    return LockResult::Acquired;
}

void ReleaseInstanceLock() {
    CloseFd(os.instance_lock_fd);
}

// ---------------------------------------------------------------- processes and libraries

void PrepareProcess() {
    ::signal(SIGXFSZ, SIG_IGN);
}

std::string FindProgram(const std::vector<std::string>& names) {
    for (const auto& name : names) {
        std::string found = SearchPath(name);
        if (!found.empty()) {
            return found;
        }
    }
    return {};
}

bool StartDetached(const std::string& program, const std::vector<std::string>& args) {
    const std::string path = SearchPath(program);
    if (path.empty()) {
        return false;
    }
    // Everything the children need is prepared here: between fork and exec
    // only async-signal-safe calls are allowed.
    std::vector<std::string> arg_texts;
    arg_texts.push_back(program);
    arg_texts.insert(arg_texts.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& text : arg_texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);

    // The grandchild reports a failed exec through this pipe; a successful
    // exec closes it empty.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) < 0) {
        return false;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        ::close(report[0]);
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            // An ignored signal stays ignored across exec.
            ::signal(SIGPIPE, SIG_DFL);
            ::signal(SIGXFSZ, SIG_DFL);
            ::execv(path.c_str(), argv.data());
            const int error = errno;
            (void)!::write(report[1], &error, sizeof error);
            ::_exit(127);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int exec_error = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &exec_error, sizeof exec_error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
}

void* LoadLibrary(const std::string& path) {
    return ::dlopen(path.c_str(), RTLD_NOW);
}

void* FindSymbol(void* library, const std::string& name) {
    return library == nullptr ? nullptr : ::dlsym(library, name.c_str());
}

void FreeLibrary(void* library) {
    if (library != nullptr) {
        ::dlclose(library);
    }
}

}  // namespace quarnel::platform
