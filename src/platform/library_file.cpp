/*
 * Decides whether a plug-in library in a folder can be used, first by reading its ELF bytes and
 * then by loading it. Both public functions open the folder, then open the file beneath it by a
 * name that cannot lead out of it. LibraryExports compares the file's header with the running
 * program's own header, read from /proc/self/exe and kept in `library`, and then looks for the
 * exported symbol. LoadFolderLibrary instead checks who owns and who can write the folder and the
 * file, then calls dlopen through the folder descriptor it already holds. OpenFd closes every
 * descriptor when its scope ends.
 */
#include "platform/library_file.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/elf_symbols.h"
#include "platform/os.h"
#include "platform/posix_io.h"

namespace quarnel::platform {

namespace {

struct LibraryState {
    // Set before the attempt, so a failed read of /proc/self/exe is not retried; `own` then stays
    // empty.
    bool own_read = false;
    // The program's own header: a library loads when its class, byte order
    // and machine are the same.
    std::optional<ElfHeader> own;
};

LibraryState library;

// Closes the descriptor when the scope ends.
struct OpenFd {
    int fd = -1;
    OpenFd() = default;
    explicit OpenFd(int value) : fd(value) {}
    OpenFd(const OpenFd&) = delete;
    OpenFd& operator=(const OpenFd&) = delete;
    ~OpenFd() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// pread may return fewer bytes than asked, so the loop moves on by what came back until `length`
// reaches zero.
bool ReadAt(int fd, std::uint64_t offset, std::size_t length, unsigned char* out) {
    while (length > 0) {
        const ssize_t n = ::pread(fd, out, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A file cut short meanwhile reads as a broken one.
        if (n <= 0) {
            return false;
        }
        out += n;
        offset += static_cast<std::uint64_t>(n);
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

ElfBytes BytesOf(int fd) {
    struct stat info {};
    ElfBytes bytes;
    // A failed fstat or an empty file leaves size 0, so no range lies inside the file and nothing
    // is read.
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
        bytes.size = static_cast<std::uint64_t>(info.st_size);
    }
    bytes.read = [fd](std::uint64_t offset, std::size_t length, unsigned char* out) {
        return ReadAt(fd, offset, length, out);
    };
    return bytes;
}

const std::optional<ElfHeader>& OwnHeader() {
    if (!library.own_read) {
        library.own_read = true;
        const OpenFd self(RetryOpen("/proc/self/exe", O_RDONLY | O_CLOEXEC));
        ElfHeader header;
        if (self.fd >= 0 && ReadElfHeader(BytesOf(self.fd), header)) {
            library.own = header;
        }
    }
    return library.own;
}

bool LoadsHere(const ElfHeader& header) {
    const std::optional<ElfHeader>& own = OwnHeader();
    // Without the program's own header only the type is checked: a file of type 3 passes whatever
    // its class, byte order or machine.
    return header.type == kElfSharedObject &&
           (!own || (header.wide == own->wide && header.big_endian == own->big_endian &&
                     header.machine == own->machine));
}

int OpenFolder(const std::string& folder) {
    return RetryOpen(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Opens a regular file of the folder by a name that cannot lead out of it,
// through "..", an absolute path or a link.
int OpenInFolder(int folder, const std::string& name, LibraryRefusal& refusal) {
    if (name.find('/') != std::string::npos) {
        refusal = LibraryRefusal::OutsideFolder;
        return -1;
    }
    // O_NONBLOCK: a FIFO under the name must not hang the program.
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    open_how how{};
    how.flags = kFlags;
    // RESOLVE_BENEATH makes the kernel refuse any "..", absolute path or link that would leave the
    // folder, failing with EXDEV.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    int fd;
    do {
        fd = static_cast<int>(::syscall(SYS_openat2, folder, name.c_str(), &how, sizeof how));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == ENOSYS) {
        // A kernel without openat2: no link is followed at all.
        do {
            fd = ::openat(folder, name.c_str(), kFlags | O_NOFOLLOW);
        } while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) {
        // EXDEV comes from leaving the folder, ELOOP from a link the flags refuse; every other
        // error counts as the file not being there.
        refusal = errno == EXDEV || errno == ELOOP ? LibraryRefusal::OutsideFolder
                                                   : LibraryRefusal::NotFound;
        return -1;
    }
    struct stat info {};
    // The open also succeeds on a folder, FIFO or device, which this check turns away.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        refusal = LibraryRefusal::NotFound;
        return -1;
    }
    return fd;
}

}  // namespace

bool LibraryExports(const std::string& folder, const std::string& name, const std::string& symbol) {
    const OpenFd dir(OpenFolder(folder));
    if (dir.fd < 0) {
        return false;
    }
    // Only the yes or no is returned here, so the reason is dropped.
    LibraryRefusal ignored = LibraryRefusal::None;
    const OpenFd file(OpenInFolder(dir.fd, name, ignored));
    if (file.fd < 0) {
        return false;
    }
    const ElfBytes bytes = BytesOf(file.fd);
    ElfHeader header;
    return ReadElfHeader(bytes, header) && LoadsHere(header) && ElfExportsFunction(bytes, symbol);
}

void* LoadFolderLibrary(const std::string& folder, const std::string& name,
                        LibraryRefusal& refusal) {
    refusal = LibraryRefusal::None;
    // Checked before the folder is opened, so "a/b" is reported as OutsideFolder even when the
    // folder is missing.
    if (name.find('/') != std::string::npos) {
        refusal = LibraryRefusal::OutsideFolder;
        return nullptr;
    }
    const OpenFd dir(OpenFolder(folder));
    if (dir.fd < 0) {
        refusal = LibraryRefusal::NotFound;
        return nullptr;
    }
    // TrustOfOpen reports OtherOwner when fstat fails, so a folder that cannot be examined is
    // refused too.
    switch (TrustOfOpen(dir.fd)) {
        case FileTrust::OtherOwner:
            refusal = LibraryRefusal::FolderOtherOwner;
            return nullptr;
        case FileTrust::WritableByOthers:
            refusal = LibraryRefusal::FolderWritable;
            return nullptr;
        case FileTrust::Own:
            break;
    }
    const OpenFd file(OpenInFolder(dir.fd, name, refusal));
    if (file.fd < 0) {
        return nullptr;
    }
    switch (TrustOfOpen(file.fd)) {
        case FileTrust::OtherOwner:
            refusal = LibraryRefusal::FileOtherOwner;
            return nullptr;
        case FileTrust::WritableByOthers:
            refusal = LibraryRefusal::FileWritable;
            return nullptr;
        case FileTrust::Own:
            break;
    }
    // Through the folder that was checked: no one else can put another file
    // under the name between the check and the load.
    const std::string path = "/proc/self/fd/" + std::to_string(dir.fd) + "/" + name;
    // RTLD_NOW resolves every symbol now, so a missing one fails here; nullptr then leaves
    // `refusal` at None.
    return ::dlopen(path.c_str(), RTLD_NOW);
}

}  // namespace quarnel::platform
