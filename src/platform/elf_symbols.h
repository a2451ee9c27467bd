// What an ELF file's dynamic symbol table says, read from its bytes without
// loading it: loading a library runs its constructors, reading it does not.
// Any file may be handed in, so every offset and size is checked against
// the file's size before it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace quarnel::platform {

// The file's bytes, read on demand: `read` fills `out` with the `length`
// bytes at `offset`, and is only asked for ranges inside `size`.
struct ElfBytes {
    std::uint64_t size = 0;
    std::function<bool(std::uint64_t offset, std::size_t length, unsigned char* out)> read;
};

struct ElfHeader {
    bool wide = false;        // ELFCLASS64
    bool big_endian = false;  // ELFDATA2MSB
    std::uint16_t type = 0;   // ET_DYN for a shared object
    std::uint16_t machine = 0;
};

inline constexpr std::uint16_t kElfSharedObject = 3;  // ET_DYN

// False when the file does not begin with a whole ELF header.
bool ReadElfHeader(const ElfBytes& file, ElfHeader& header);

// Whether the dynamic symbol table defines `name` as a function that others
// can look up: global or weak, of default or protected visibility. The
// table is found through the section headers, and through the dynamic
// segment where those are stripped.
bool ElfExportsFunction(const ElfBytes& file, std::string_view name);

}  // namespace quarnel::platform
