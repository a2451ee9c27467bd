/*
 * Decides whether an ELF file's dynamic symbol table defines an exported function of a given name,
 * reading the file only through ElfBytes in checked pieces. ParseHeader fills an Elf with the
 * class, byte order and table positions, and every later read decodes fields through its Field and
 * Word. The tables are looked for first through the section headers, then through the dynamic
 * segment with the symbol count taken from a hash table; Defines then scans the records. Each size
 * or count taken from the file is checked against the file's size and kLargestTable before memory
 * is allocated.
 */
#include "platform/elf_symbols.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <vector>

namespace quarnel::platform {

namespace {

using Bytes = std::vector<unsigned char>;

// No real library has a table near this size; a file that claims one is
// not read into memory.
constexpr std::uint64_t kLargestTable = std::uint64_t{64} << 20;

constexpr std::size_t kIdentSize = 16;
constexpr unsigned char kMagic[] = {0x7f, 'E', 'L', 'F'};
constexpr std::uint32_t kSectionStringTable = 3;      // SHT_STRTAB
constexpr std::uint32_t kSectionDynamicSymbols = 11;  // SHT_DYNSYM
constexpr std::uint32_t kSegmentLoad = 1;             // PT_LOAD
constexpr std::uint32_t kSegmentDynamic = 2;          // PT_DYNAMIC
// Dynamic-section tags as the ELF standard numbers them; a tag of 0 ends the array.
constexpr std::uint64_t kTagNull = 0;
constexpr std::uint64_t kTagHash = 4;
constexpr std::uint64_t kTagStringTable = 5;
constexpr std::uint64_t kTagSymbolTable = 6;
constexpr std::uint64_t kTagStringSize = 10;
constexpr std::uint64_t kTagSymbolSize = 11;
constexpr std::uint64_t kTagGnuHash = 0x6ffffef5;

// Where the fields of each record lie, for one class of file.
struct Layout {
    std::size_t word;  // size of an address or offset
    // Bytes of the whole file header, read at once by ParseHeader after the class is known.
    std::size_t header;
    std::size_t phoff, shoff, phentsize, phnum, shentsize, shnum;
    std::size_t section;  // one section header
    std::size_t sh_offset, sh_size, sh_link, sh_entsize;
    std::size_t segment;  // one program header
    std::size_t p_offset, p_vaddr, p_filesz;
    // Size of one symbol record: the smallest entry ReadTable accepts for symbols, and the entry
    // size when the file names none.
    std::size_t symbol;
    // The name offset lies at 0 in both classes, so only these three symbol fields need a place
    // here.
    std::size_t st_info, st_other, st_shndx;
};

// Offsets of the 32-bit records; the 64-bit symbol moves info, other and section index ahead of
// its value and size, so those fields differ most between the two layouts.
constexpr Layout kLayout32{.word = 4,
                           .header = 52,
                           .phoff = 28,
                           .shoff = 32,
                           .phentsize = 42,
                           .phnum = 44,
                           .shentsize = 46,
                           .shnum = 48,
                           .section = 40,
                           .sh_offset = 16,
                           .sh_size = 20,
                           .sh_link = 24,
                           .sh_entsize = 36,
                           .segment = 32,
                           .p_offset = 4,
                           .p_vaddr = 8,
                           .p_filesz = 16,
                           .symbol = 16,
                           .st_info = 12,
                           .st_other = 13,
                           .st_shndx = 14};
constexpr Layout kLayout64{.word = 8,
                           .header = 64,
                           .phoff = 32,
                           .shoff = 40,
                           .phentsize = 54,
                           .phnum = 56,
                           .shentsize = 58,
                           .shnum = 60,
                           .section = 64,
                           .sh_offset = 24,
                           .sh_size = 32,
                           .sh_link = 40,
                           .sh_entsize = 56,
                           .segment = 56,
                           .p_offset = 8,
                           .p_vaddr = 16,
                           .p_filesz = 32,
                           .symbol = 24,
                           .st_info = 4,
                           .st_other = 5,
                           .st_shndx = 6};

// One table of records, read whole.
struct Table {
    // Holds count records of entry bytes each; entry is the file's stride and may be larger than
    // the fields read from a record.
    Bytes bytes;
    std::uint64_t count = 0;
    std::size_t entry = 0;
};

// Where the dynamic symbols and their names lie in the file.
struct SymbolTables {
    // All positions are file offsets and all sizes are bytes, except count, the number of symbol
    // records.
    std::uint64_t symbols = 0;
    std::uint64_t count = 0;
    std::uint64_t entry = 0;
    std::uint64_t strings = 0;
    std::uint64_t string_size = 0;
};

struct Elf {
    // Only referenced, so the ElfBytes must outlive this Elf.
    const ElfBytes& file;
    ElfHeader header;
    // Null until ParseHeader succeeds; Word dereferences it, so no field is read before that.
    const Layout* layout = nullptr;
    std::uint64_t phoff = 0, shoff = 0;
    std::uint64_t phentsize = 0, phnum = 0, shentsize = 0, shnum = 0;

    // An unsigned field of `width` bytes at `at`; the caller has checked
    // that it lies inside `bytes`.
    std::uint64_t Field(const Bytes& bytes, std::size_t at, std::size_t width) const {
        // Bytes are taken most significant first: for the bytes 01 02 at `at` and width 2, a
        // little-endian file reads 02 then 01 and gives 0x0201, a big-endian one 0x0102.
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            const std::size_t byte = header.big_endian ? at + i : at + width - 1 - i;
            value = value << 8 | bytes[byte];
        }
        return value;
    }
    std::uint64_t Word(const Bytes& bytes, std::size_t at) const {
        return Field(bytes, at, layout->word);
    }
};

bool ReadRange(const ElfBytes& file, std::uint64_t offset, std::uint64_t length, Bytes& out) {
    // The length is compared with what is left after offset rather than adding the two, so a huge
    // offset or length from the file cannot wrap around.
    if (offset > file.size || length > file.size - offset || length > kLargestTable) {
        return false;
    }
    out.assign(static_cast<std::size_t>(length), 0);
    // A length of 0 succeeds without a read and leaves out empty.
    return length == 0 || file.read(offset, static_cast<std::size_t>(length), out.data());
}

// `count` records of `entry` bytes each, each at least `record` bytes.
bool ReadTable(const ElfBytes& file, std::uint64_t offset, std::uint64_t count, std::uint64_t entry,
               std::size_t record, Table& table) {
    // Callers pass a nonzero record, so entry is nonzero before the division, and the division
    // keeps count * entry from overflowing.
    if (entry < record || count > kLargestTable / entry) {
        return false;
    }
    table.count = count;
    table.entry = static_cast<std::size_t>(entry);
    return ReadRange(file, offset, count * entry, table.bytes);
}

bool ParseHeader(Elf& elf) {
    Bytes ident;
    // Byte 4 is the class (1: 32-bit, 2: 64-bit), byte 5 the byte order (1: little, 2: big) and
    // byte 6 the version, which must be 1.
    if (!ReadRange(elf.file, 0, kIdentSize, ident) ||
        !std::equal(std::begin(kMagic), std::end(kMagic), ident.begin()) ||
        (ident[4] != 1 && ident[4] != 2) || (ident[5] != 1 && ident[5] != 2) || ident[6] != 1) {
        return false;
    }
    elf.header.wide = ident[4] == 2;
    elf.header.big_endian = ident[5] == 2;
    elf.layout = elf.header.wide ? &kLayout64 : &kLayout32;
    const Layout& l = *elf.layout;
    Bytes bytes;
    // The header's own version word at offset 20 must also be 1.
    if (!ReadRange(elf.file, 0, l.header, bytes) || elf.Field(bytes, 20, 4) != 1) {
        return false;
    }
    elf.header.type = static_cast<std::uint16_t>(elf.Field(bytes, 16, 2));
    elf.header.machine = static_cast<std::uint16_t>(elf.Field(bytes, 18, 2));
    elf.phoff = elf.Word(bytes, l.phoff);
    elf.shoff = elf.Word(bytes, l.shoff);
    elf.phentsize = elf.Field(bytes, l.phentsize, 2);
    elf.phnum = elf.Field(bytes, l.phnum, 2);
    elf.shentsize = elf.Field(bytes, l.shentsize, 2);
    elf.shnum = elf.Field(bytes, l.shnum, 2);
    return true;
}

// The dynamic symbol table named by the section headers and the string
// table its header links to.
std::optional<SymbolTables> FindBySections(const Elf& elf) {
    const Layout& l = *elf.layout;
    // An offset of 0 means the file has no section headers, which leaves the dynamic segment to
    // find the tables.
    if (elf.shoff == 0) {
        return std::nullopt;
    }
    std::uint64_t count = elf.shnum;
    Table sections;
    if (count == 0) {
        // More sections than the header's field holds: the first section
        // header keeps the number.
        if (!ReadTable(elf.file, elf.shoff, 1, elf.shentsize, l.section, sections)) {
            return std::nullopt;
        }
        count = elf.Word(sections.bytes, l.sh_size);
    }
    if (!ReadTable(elf.file, elf.shoff, count, elf.shentsize, l.section, sections)) {
        return std::nullopt;
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * sections.entry;
        // The section type lies at offset 4 in both classes.
        if (elf.Field(sections.bytes, at + 4, 4) != kSectionDynamicSymbols) {
            continue;
        }
        const std::uint64_t link = elf.Field(sections.bytes, at + l.sh_link, 4);
        // The link is checked against the count before it is used as an index into the read table.
        if (link >= count) {
            return std::nullopt;
        }
        const std::size_t strings = static_cast<std::size_t>(link) * sections.entry;
        if (elf.Field(sections.bytes, strings + 4, 4) != kSectionStringTable) {
            return std::nullopt;
        }
        SymbolTables tables;
        tables.symbols = elf.Word(sections.bytes, at + l.sh_offset);
        tables.entry = elf.Word(sections.bytes, at + l.sh_entsize);
        // A section that gives no entry size is read with the standard symbol size.
        if (tables.entry == 0) {
            tables.entry = l.symbol;
        }
        // For example a section of 0x1800 bytes with 24-byte entries holds 256 symbols.
        tables.count = elf.Word(sections.bytes, at + l.sh_size) / tables.entry;
        tables.strings = elf.Word(sections.bytes, strings + l.sh_offset);
        tables.string_size = elf.Word(sections.bytes, strings + l.sh_size);
        return tables;
    }
    return std::nullopt;
}

struct Segment {
    std::uint64_t offset;
    std::uint64_t address;
    std::uint64_t size;
};

// The file offset of a run-time address, found through the loaded segments.
std::optional<std::uint64_t> FileOffset(const std::vector<Segment>& loads, std::uint64_t address) {
    // The address must lie within the segment's bytes in the file, and the offset plus the
    // distance must not pass UINT64_MAX.
    for (const Segment& load : loads) {
        if (address >= load.address && address - load.address < load.size &&
            address - load.address <= UINT64_MAX - load.offset) {
            return load.offset + (address - load.address);
        }
    }
    return std::nullopt;
}

// The number of symbols behind a GNU hash table: one past the last symbol
// that the last chain of the highest bucket reaches.
std::optional<std::uint64_t> CountByGnuHash(const Elf& elf, std::uint64_t offset) {
    Bytes head;
    if (!ReadRange(elf.file, offset, 16, head)) {
        return std::nullopt;
    }
    // The header's four words are bucket count, index of the first hashed symbol, bloom word count
    // and bloom shift; bloom words are address-sized.
    const std::uint64_t buckets = elf.Field(head, 0, 4);
    const std::uint64_t first = elf.Field(head, 4, 4);
    const std::uint64_t bloom = elf.Field(head, 8, 4) * elf.layout->word;
    // Checking the bloom size against the bytes left keeps the bucket position below inside the
    // file's range.
    if (offset > elf.file.size || bloom > elf.file.size - offset) {
        return std::nullopt;
    }
    const std::uint64_t buckets_at = offset + 16 + bloom;
    Table table;
    if (!ReadTable(elf.file, buckets_at, buckets, 4, 4, table)) {
        return std::nullopt;
    }
    std::uint64_t last = 0;
    // The highest bucket value is the first symbol of the chain that reaches furthest.
    for (std::uint64_t i = 0; i < buckets; ++i) {
        last = std::max(last, elf.Field(table.bytes, static_cast<std::size_t>(i) * 4, 4));
    }
    // When every bucket lies below the first hashed symbol, no hashed symbol exists and the count
    // is that first index.
    if (last < first) {
        return first;
    }
    // The walk reads on through the chain words until one ends a chain, a
    // block at a time; it ends at the file's end at the latest.
    constexpr std::uint64_t kBlockWords = 1024;
    // Chain words start after the buckets and are indexed from first, so this is the word of
    // symbol last; for first 5, last 9 it lies 16 bytes into the chains, and an end bit on the
    // third word read gives index 11 and a count of 12.
    std::uint64_t at = buckets_at + buckets * 4 + (last - first) * 4;
    for (std::uint64_t index = last;;) {
        if (at >= elf.file.size) {
            return std::nullopt;
        }
        Table block;
        const std::uint64_t words = std::min(kBlockWords, (elf.file.size - at) / 4);
        // Fewer than 4 bytes left yields zero words, which ends the walk instead of looping on the
        // same position.
        if (!ReadTable(elf.file, at, words, 4, 4, block) || words == 0) {
            return std::nullopt;
        }
        for (std::uint64_t i = 0; i < words; ++i, ++index) {
            // A set low bit marks the last symbol of a chain.
            if ((elf.Field(block.bytes, static_cast<std::size_t>(i) * 4, 4) & 1) != 0) {
                return index + 1;
            }
        }
        at += words * 4;
    }
}

// The tables as the dynamic linker finds them: through the dynamic segment,
// with the number of symbols taken from a hash table.
std::optional<SymbolTables> FindByDynamicSegment(const Elf& elf) {
    const Layout& l = *elf.layout;
    Table segments;
    // An offset of 0 means the file has no program headers.
    if (elf.phoff == 0 ||
        !ReadTable(elf.file, elf.phoff, elf.phnum, elf.phentsize, l.segment, segments)) {
        return std::nullopt;
    }
    std::vector<Segment> loads;
    std::optional<Segment> dynamic;
    for (std::uint64_t i = 0; i < segments.count; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * segments.entry;
        const Segment segment{elf.Word(segments.bytes, at + l.p_offset),
                              elf.Word(segments.bytes, at + l.p_vaddr),
                              elf.Word(segments.bytes, at + l.p_filesz)};
        // The segment type lies at offset 0 in both classes.
        const std::uint64_t type = elf.Field(segments.bytes, at, 4);
        if (type == kSegmentLoad) {
            loads.push_back(segment);
        } else if (type == kSegmentDynamic && !dynamic) {
            dynamic = segment;
        }
    }
    Table entries;
    // Each dynamic entry is a tag word followed by a value word.
    const std::size_t entry = 2 * l.word;
    if (!dynamic ||
        !ReadTable(elf.file, dynamic->offset, dynamic->size / entry, entry, entry, entries)) {
        return std::nullopt;
    }
    std::optional<std::uint64_t> hash, gnu_hash, symbols, strings, string_size;
    std::uint64_t symbol_size = l.symbol;
    for (std::uint64_t i = 0; i < entries.count; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * entry;
        const std::uint64_t tag = elf.Word(entries.bytes, at);
        const std::uint64_t value = elf.Word(entries.bytes, at + l.word);
        // Entries after the terminating one are not read.
        if (tag == kTagNull) {
            break;
        }
        switch (tag) {
            case kTagHash:
                hash = value;
                break;
            case kTagGnuHash:
                gnu_hash = value;
                break;
            case kTagSymbolTable:
                symbols = value;
                break;
            case kTagStringTable:
                strings = value;
                break;
            case kTagStringSize:
                string_size = value;
                break;
            case kTagSymbolSize:
                symbol_size = value;
                break;
            default:
                break;
        }
    }
    // Without the symbol table, string table and its size there is nothing to search, and a zero
    // entry size could not step through records.
    if (!symbols || !strings || !string_size || symbol_size == 0) {
        return std::nullopt;
    }
    SymbolTables tables;
    // Dynamic entries hold run-time addresses, which the loaded segments map back to file offsets.
    const std::optional<std::uint64_t> symbols_at = FileOffset(loads, *symbols);
    const std::optional<std::uint64_t> strings_at = FileOffset(loads, *strings);
    if (!symbols_at || !strings_at) {
        return std::nullopt;
    }
    std::optional<std::uint64_t> count;
    if (hash) {
        // The chain array has one entry per symbol.
        Bytes head;
        if (const std::optional<std::uint64_t> at = FileOffset(loads, *hash);
            at && ReadRange(elf.file, *at, 8, head)) {
            // The second word of the classic hash header is the chain count, which equals the
            // number of symbols.
            count = elf.Field(head, 4, 4);
        }
    }
    // The GNU hash table is used only when the classic one is absent or unreadable.
    if (!count && gnu_hash) {
        if (const std::optional<std::uint64_t> at = FileOffset(loads, *gnu_hash)) {
            count = CountByGnuHash(elf, *at);
        }
    }
    // Without a hash table the linker looks nothing up.
    if (!count) {
        return std::nullopt;
    }
    tables.symbols = *symbols_at;
    tables.count = *count;
    tables.entry = symbol_size;
    tables.strings = *strings_at;
    tables.string_size = *string_size;
    return tables;
}

bool Exported(const Elf& elf, const Table& symbols, std::uint64_t index) {
    const Layout& l = *elf.layout;
    // Records are read at the table's stride, not the layout's record size.
    const std::size_t at = static_cast<std::size_t>(index) * symbols.entry;
    const std::uint64_t section = elf.Field(symbols.bytes, at + l.st_shndx, 2);
    const unsigned info = symbols.bytes[at + l.st_info];
    const unsigned visibility = symbols.bytes[at + l.st_other] & 3u;
    // The info byte keeps the binding in its high four bits and the kind in its low four.
    const unsigned binding = info >> 4;
    const unsigned kind = info & 0xfu;
    // Defined; global, weak or unique; a function or an indirect function;
    // default or protected visibility.
    return section != 0 && (binding == 1 || binding == 2 || binding == 10) &&
           (kind == 2 || kind == 10) && (visibility == 0 || visibility == 3);
}

// Nothing when the tables do not lie whole inside the file.
std::optional<bool> Defines(const Elf& elf, const SymbolTables& where, std::string_view name) {
    Table symbols;
    Bytes strings;
    if (!ReadTable(elf.file, where.symbols, where.count, where.entry, elf.layout->symbol,
                   symbols) ||
        !ReadRange(elf.file, where.strings, where.string_size, strings)) {
        return std::nullopt;
    }
    for (std::uint64_t i = 0; i < symbols.count; ++i) {
        if (!Exported(elf, symbols, i)) {
            continue;
        }
        // The name offset is the first 4-byte field of each symbol record.
        const std::uint64_t start =
            elf.Field(symbols.bytes, static_cast<std::size_t>(i) * symbols.entry, 4);
        // The name and its terminating NUL lie inside the string table.
        if (start < strings.size() && strings.size() - start > name.size() &&
            std::memcmp(strings.data() + start, name.data(), name.size()) == 0 &&
            strings[static_cast<std::size_t>(start) + name.size()] == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool ReadElfHeader(const ElfBytes& file, ElfHeader& header) {
    // The header argument changes only when parsing succeeds.
    Elf elf{file, {}};
    if (!ParseHeader(elf)) {
        return false;
    }
    header = elf.header;
    return true;
}

bool ElfExportsFunction(const ElfBytes& file, std::string_view name) {
    Elf elf{file, {}};
    if (!ParseHeader(elf)) {
        return false;
    }
    // The section headers name the tables; where they are stripped or do
    // not lead to whole tables, the dynamic segment does.
    for (const auto find : {FindBySections, FindByDynamicSegment}) {
        if (const std::optional<SymbolTables> tables = find(elf)) {
            if (const std::optional<bool> defined = Defines(elf, *tables, name)) {
                return *defined;
            }
        }
    }
    return false;
}

}  // namespace quarnel::platform
