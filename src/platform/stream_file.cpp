/*
 * Opens, reads, writes, sizes and closes a regular file whose descriptor a StreamFile holds, with
 * -1 meaning none is open. Both opening functions first close whatever the StreamFile held, then
 * go through OpenRegular, which refuses links and non-regular files before any byte moves. Reads
 * and writes then work on the descriptor that OpenRegular returned. CloseStreamFile puts the
 * StreamFile back to -1.
 */
#include "platform/stream_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix_io.h"

namespace quarnel::platform {

namespace {

// O_NONBLOCK keeps a FIFO at the path from hanging the open; anything but
// a regular file is refused before a byte goes to or comes from it.
int OpenRegular(const std::string& path, int flags) {
    const int fd = RetryOpen(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    // O_NONBLOCK is cleared only after the type check, so later reads and writes on the regular
    // file block as usual.
    const int status = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || status < 0 ||
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool CreateStreamFile(const std::string& path, StreamFile& file) {
    CloseStreamFile(file);
    file.fd = OpenRegular(path, O_WRONLY | O_CREAT | O_TRUNC);
    return file.fd >= 0;
}

bool OpenStreamFile(const std::string& path, StreamFile& file) {
    CloseStreamFile(file);
    // With O_CREAT, an absent file is made with 0600 less the umask before it is opened for
    // reading.
    file.fd = OpenRegular(path, O_RDONLY | O_CREAT);
    return file.fd >= 0;
}

bool WriteStreamFile(StreamFile& file, const char* data, std::size_t size) {
    return WriteAll(data, size, [&file](const char* part, std::size_t left) {
        return ::write(file.fd, part, left);
    });
}

bool WriteStreamFileAt(StreamFile& file, std::int64_t offset, const char* data, std::size_t size) {
    // offset is taken by reference and moved on by each partial pwrite, so WriteAll's next round
    // resumes where the last one stopped. For example, 10 bytes at 100 with a first pwrite of 4
    // bytes sends the other 6 to 104.
    return WriteAll(data, size, [&file, &offset](const char* part, std::size_t left) {
        const ssize_t n = ::pwrite(file.fd, part, left, static_cast<off_t>(offset));
        if (n > 0) {
            offset += n;
        }
        return n;
    });
}

bool EmptyStreamFile(StreamFile& file) {
    // ftruncate leaves the position where it was, so without the seek the next write would land
    // past the end and leave a gap of zero bytes.
    return ::ftruncate(file.fd, 0) == 0 && ::lseek(file.fd, 0, SEEK_SET) == 0;
}

std::int64_t ReadStreamFile(StreamFile& file, char* data, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(file.fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n;
    }
}

std::int64_t StreamFileSize(const StreamFile& file) {
    struct stat info {};
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0) {
        return -1;
    }
    return static_cast<std::int64_t>(info.st_size);
}

void CloseStreamFile(StreamFile& file) {
    if (file.fd >= 0) {
        ::close(file.fd);
        // Back to -1, so closing twice, or a Create or Open that begins by closing, does nothing
        // more.
        file.fd = -1;
    }
}

int ProcessId() {
    return static_cast<int>(::getpid());
}

}  // namespace quarnel::platform
