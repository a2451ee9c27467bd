#include "platform/save_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/posix_io.h"

namespace quarnel::platform {

namespace {

std::string FolderOf(const std::string& path) {
    const std::filesystem::path name(path);
    return name.has_parent_path() ? name.parent_path().string() : std::string(".");
}

bool WriteFrom(int fd, off_t offset, const std::string& contents) {
    return ::lseek(fd, offset, SEEK_SET) == offset &&
           WriteAll(contents.data(), contents.size(),
                    [fd](const char* part, std::size_t left) { return ::write(fd, part, left); });
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

void SyncFolder(const std::string& folder) {
    const int fd = RetryOpen(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A new file in `folder` that nothing names yet, so a crash leaves nothing
// of it. Where the file system has no unnamed files it is made under a
// hidden name of its own, returned in `temp`.
int OpenNewFile(const std::string& folder, const std::string& name, std::string& temp) {
    const int fd = RetryOpen(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
        return fd;
    }
    temp = folder + "/." + name + ".XXXXXX";
    const int named = ::mkostemp(temp.data(), O_CLOEXEC);
    if (named < 0) {
        temp.clear();
    }
    return named;
}

// A hidden name beside the target for an unnamed file: rename needs a name
// to move, and only rename replaces the target in one step.
bool NameNewFile(int fd, const std::string& folder, const std::string& name, std::string& temp) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp =
            folder + "/." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    temp.clear();
    return false;
}

// The way of a folder that takes no new file. Space is taken before the
// first byte is overwritten, so a full disk leaves the old contents.
bool RewriteInPlace(int fd, const std::string& contents) {
    const auto size = static_cast<off_t>(contents.size());
    struct stat info {};
    if (::fstat(fd, &info) != 0 || (size > info.st_size && ::posix_fallocate(fd, 0, size) != 0)) {
        return false;
    }
    return WriteFrom(fd, 0, contents) && ::ftruncate(fd, size) == 0 && ::fsync(fd) == 0;
}

}  // namespace

bool SaveFileAt(const std::string& path, const std::string& contents) {
    const std::string name = std::filesystem::path(path).filename().string();
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    const std::string folder = FolderOf(path);
    mode_t mode = NewFileMode();
    // An existing file is opened without following a link, which tells a
    // write-protected file (left alone) from a link (replaced).
    int old_fd = -1;
    struct stat old_info {};
    if (::lstat(path.c_str(), &old_info) == 0) {
        if (S_ISREG(old_info.st_mode)) {
            old_fd = RetryOpen(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (old_fd < 0 || ::fstat(old_fd, &old_info) != 0 || !S_ISREG(old_info.st_mode)) {
                if (old_fd >= 0) {
                    ::close(old_fd);
                }
                return false;
            }
            mode = old_info.st_mode & 07777;
        } else if (!S_ISLNK(old_info.st_mode)) {
            return false;
        }
    } else if (errno != ENOENT) {
        return false;
    }

    std::string temp;
    const int fd = OpenNewFile(folder, name, temp);
    if (fd < 0) {
        const bool no_room = errno == EACCES || errno == EPERM || errno == EROFS;
        const bool rewritten = no_room && old_fd >= 0 && RewriteInPlace(old_fd, contents);
        if (old_fd >= 0) {
            ::close(old_fd);
        }
        return rewritten;
    }
    if (old_fd >= 0) {
        ::close(old_fd);
    }
    const bool written = ::fchmod(fd, mode) == 0 && WriteFrom(fd, 0, contents) && ::fsync(fd) == 0;
    const bool named = written && (!temp.empty() || NameNewFile(fd, folder, name, temp));
    const bool renamed = named && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!renamed && !temp.empty()) {
        ::unlink(temp.c_str());
    }
    ::close(fd);
    if (renamed) {
        SyncFolder(folder);
    }
    return renamed;
}

}  // namespace quarnel::platform
