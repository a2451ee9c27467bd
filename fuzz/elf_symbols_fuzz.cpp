// Any bytes as a library file: the symbol reader asks only for bytes inside
// the file, reads no more than a few times its size, and gives the same
// answer each time; a file it finds an export in has a whole header.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fuzz_support.h"
#include "platform/elf_symbols.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarnel;
    using fuzz::Check;
    std::uint64_t read = 0;
    platform::ElfBytes file;
    file.size = size;
    file.read = [&](std::uint64_t offset, std::size_t length, unsigned char* out) {
        Check(offset <= size && length <= size - offset, "reads inside the file");
        std::memcpy(out, data + offset, length);
        read += length;
        return true;
    };
    platform::ElfHeader header;
    const bool whole_header = platform::ReadElfHeader(file, header);
    for (const std::string_view name : {"DoAction", "Configuration"}) {
        read = 0;
        const bool found = platform::ElfExportsFunction(file, name);
        // Headers, tables and the chain walk, each once, through both ways.
        Check(read <= 16 * static_cast<std::uint64_t>(size) + 4096, "reads stay near the size");
        Check(platform::ElfExportsFunction(file, name) == found, "the same answer again");
        Check(!found || whole_header, "an export only with a header");
    }
    return 0;
}
