#include "platform/elf_symbols.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/workspace.h"

namespace quarnel::testing {
namespace {

namespace fs = std::filesystem;
namespace p = platform;

// A file's bytes as the reader sees them; a read outside them fails the test.
p::ElfBytes InMemory(const std::string& bytes) {
    return {bytes.size(), [&bytes](std::uint64_t offset, std::size_t length, unsigned char* out) {
                const bool inside = offset <= bytes.size() && length <= bytes.size() - offset;
                EXPECT_TRUE(inside) << "read of " << length << " bytes at " << offset
                                    << " in a file of " << bytes.size();
                if (inside) {
                    std::memcpy(out, bytes.data() + offset, length);
                }
                return inside;
            }};
}

void PutField(std::string& bytes, std::size_t at, std::size_t width, bool big_endian) {
    for (std::size_t i = 0; i < width; ++i) {
        bytes[big_endian ? at + i : at + width - 1 - i] = 0;
    }
}

// The library as a strip of its section headers leaves it: no table of
// sections, so only the dynamic segment leads to the symbols.
std::string WithoutSectionHeaders(std::string bytes) {
    const bool wide = bytes[4] == 2;
    const bool big = bytes[5] == 2;
    // e_shoff, then e_shnum and e_shstrndx.
    PutField(bytes, wide ? 40 : 32, wide ? 8 : 4, big);
    PutField(bytes, wide ? 60 : 48, 2, big);
    PutField(bytes, wide ? 62 : 50, 2, big);
    return bytes;
}

struct LibraryCase {
    const char* path;
    bool wide;
    bool big_endian;
    bool do_action;
    bool configuration;
};

TEST(ElfSymbolsTest, ReadsTheExportsOfLibrariesOfEachClassAndByteOrder) {
    const LibraryCase cases[] = {
        {QUARNEL_EXAMPLE_PLUGIN, true, false, true, true},
        {QUARNEL_TEST_PLUGIN_DO_ACTION_ONLY, true, false, true, false},
        {QUARNEL_TEST_PLUGIN_CONFIGURATION_ONLY, true, false, false, true},
        // "DoAction" under its C++ name only.
        {QUARNEL_TEST_PLUGIN_DECORATED, true, false, false, true},
        // "Configuration" is only called by these, not defined.
        {QUARNEL_FOREIGN_PLUGIN_I386, false, false, true, false},
        {QUARNEL_FOREIGN_PLUGIN_POWERPC, false, true, true, false},
        {QUARNEL_FOREIGN_PLUGIN_AARCH64_BE, true, true, true, false},
    };
    for (const LibraryCase& c : cases) {
        const std::string built = ReadBytes(c.path);
        ASSERT_FALSE(built.empty()) << c.path;
        for (const std::string& bytes : {built, WithoutSectionHeaders(built)}) {
            const std::string what = std::string(c.path) + (bytes == built ? "" : " stripped");
            const p::ElfBytes file = InMemory(bytes);
            p::ElfHeader header;
            ASSERT_TRUE(p::ReadElfHeader(file, header)) << what;
            EXPECT_EQ(header.wide, c.wide) << what;
            EXPECT_EQ(header.big_endian, c.big_endian) << what;
            EXPECT_EQ(header.type, p::kElfSharedObject) << what;
            EXPECT_EQ(p::ElfExportsFunction(file, "DoAction"), c.do_action) << what;
            EXPECT_EQ(p::ElfExportsFunction(file, "Configuration"), c.configuration) << what;
            // Names match whole.
            EXPECT_FALSE(p::ElfExportsFunction(file, "DoActio")) << what;
            EXPECT_FALSE(p::ElfExportsFunction(file, "DoActionX")) << what;
            EXPECT_FALSE(p::ElfExportsFunction(file, "")) << what;
        }
    }
}

// The stripped form is a library the loader still takes, with its exports.
TEST(ElfSymbolsTest, StrippedFormLoadsAsALibrary) {
    const fs::path file =
        fs::temp_directory_path() / ("quarnel-stripped-" + std::to_string(::getpid()) + ".so");
    WriteBytes(file, WithoutSectionHeaders(ReadBytes(QUARNEL_TEST_PLUGIN_DO_ACTION_ONLY)));
    void* library = ::dlopen(file.c_str(), RTLD_NOW);
    fs::remove(file);
    ASSERT_NE(library, nullptr) << ::dlerror();
    EXPECT_NE(::dlsym(library, "DoAction"), nullptr);
    ::dlclose(library);
}

// Every cut of a library is read inside its bounds, whatever its headers
// promise beyond the cut. The libraries are the fuzzer's seeds, four
// machines whole and stripped; what it finds is kept beside them.
TEST(ElfSymbolsTest, ACutLibraryIsReadInsideWhatIsLeft) {
    const fs::path corpus = fs::path(QUARNEL_SOURCE_DIR) / "fuzz/corpus/elf_symbols";
    int files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(corpus)) {
        const std::string bytes = ReadBytes(entry.path());
        for (std::size_t size = 0; size <= bytes.size(); ++size) {
            const std::string cut = bytes.substr(0, size);
            for (const char* name : {"DoAction", "Configuration"}) {
                p::ElfExportsFunction(InMemory(cut), name);
            }
            ASSERT_FALSE(HasFailure()) << entry.path() << " cut at " << size;
        }
        ++files;
    }
    EXPECT_GE(files, 8);
}

}  // namespace
}  // namespace quarnel::testing
