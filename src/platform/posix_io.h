// The POSIX calls the platform layer repeats when a signal interrupts them.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "platform/os.h"

namespace quarnel::platform {

inline int RetryOpen(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The trust of an open file or folder.
FileTrust TrustOfOpen(int fd);

// Hands `write` the part of the bytes not yet written until all are; false
// when a write fails or writes nothing.
template <typename Write>
bool WriteAll(const char* data, std::size_t size, Write write) {
    while (size > 0) {
        const ssize_t n = write(data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace quarnel::platform
