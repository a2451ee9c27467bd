#include "config/key_value_groups.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "config/key_value_file.h"
#include "platform/os.h"

namespace quarnel {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kDefaultLineEnd = "\r\n";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

std::string_view SkipLeadingBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    return text;
}

std::string_view TrimTrailingBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The length of the first line break of a run of them: CR LF, CR or LF.
std::size_t FirstBreakLength(std::string_view ending) {
    if (ending.empty()) {
        return 0;
    }
    return ending.size() > 1 && ending[0] == '\r' && ending[1] == '\n' ? 2 : 1;
}

// The key of an entry line; false for comments and blank lines.
bool EntryKey(std::string_view text, std::string_view& key, std::string_view& value) {
    text = SkipLeadingBlanks(text);
    if (text.empty() || text.front() == ';' || text.front() == '[') {
        return false;
    }
    const std::size_t equals = text.find('=');
    key = TrimTrailingBlanks(text.substr(0, equals));
    value = equals == std::string_view::npos ? std::string_view{}
                                             : SkipLeadingBlanks(text.substr(equals + 1));
    return true;
}

// Calls `line` with the text of each line from `from` on, up to the first
// CR or LF; stops when it returns true, giving that line's start and end.
template <typename Line>
bool FindLine(std::string_view bytes, std::size_t from, Line line, std::size_t& begin,
              std::size_t& end) {
    std::size_t pos = from;
    while (pos < bytes.size()) {
        std::size_t stop = pos;
        while (stop < bytes.size() && !IsLineEnd(bytes[stop])) {
            ++stop;
        }
        if (line(bytes.substr(pos, stop - pos))) {
            begin = pos;
            end = stop;
            return true;
        }
        while (stop < bytes.size() && IsLineEnd(bytes[stop])) {
            ++stop;
        }
        pos = stop;
    }
    return false;
}

// Where the entries start: after a group's header line and its breaks.
std::size_t FirstEntryAt(const KeyValueGroup& group) {
    if (group.is_top) {
        return 0;
    }
    std::size_t at = group.bytes.find_first_of("\r\n");
    if (at == std::string::npos) {
        return group.bytes.size();
    }
    while (at < group.bytes.size() && IsLineEnd(group.bytes[at])) {
        ++at;
    }
    return at;
}

// The entry line of the key: its text's start and end.
bool FindEntry(const KeyValueGroup& group, std::string_view key, std::size_t& begin,
               std::size_t& end, std::string_view* value = nullptr) {
    return FindLine(
        group.bytes, FirstEntryAt(group),
        [&](std::string_view text) {
            std::string_view line_key;
            std::string_view line_value;
            if (EntryKey(text, line_key, line_value) && SameFolded(line_key, key)) {
                if (value != nullptr) {
                    *value = line_value;
                }
                return true;
            }
            return false;
        },
        begin, end);
}

// Where the bytes go: nowhere when only reading, else into the
// replacement of the file or, for a new file, into memory.
struct Output {
    platform::DocumentReplacement* replacement = nullptr;
    std::string* memory = nullptr;
    bool ok = true;
    char last = '\n';  // the last byte written; nothing written ends a line
};

void Emit(Output& out, std::string_view bytes) {
    if (bytes.empty() || (out.replacement == nullptr && out.memory == nullptr)) {
        return;
    }
    if (out.replacement != nullptr) {
        out.ok = platform::AddToDocumentReplacement(*out.replacement, bytes) && out.ok;
    } else {
        out.memory->append(bytes);
    }
    out.last = bytes.back();
}

using GroupHandler = std::function<void(const std::string&, KeyValueGroup&)>;

// One pass over the file: the groups asked for are gathered whole and
// handed to `handle`, every other byte goes to `out` as it stands.
struct Scan {
    KeyValueGroups& groups;
    const GroupHandler& handle;
    Output& out;
    std::string line_end;
    std::size_t wanted_left = 0;  // groups not yet found
    // The section being gathered, when it is one asked for.
    KeyValueGroup* gathering = nullptr;
    const std::string* gathering_name = nullptr;
    // One bit per hash of a name asked for: most headers of a large file
    // are passed over without a look into the table.
    std::vector<std::uint64_t> name_bits;
};

constexpr std::size_t kNameBits = std::size_t{1} << 16;

std::size_t NameBit(std::string_view name) {
    return GroupNameHash{}(name) & (kNameBits - 1);
}

void MarkNames(Scan& scan) {
    scan.name_bits.assign(kNameBits / 64, 0);
    for (const auto& [name, group] : scan.groups) {
        const std::size_t bit = NameBit(name);
        scan.name_bits[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
}

bool MayBeWanted(const Scan& scan, std::string_view name) {
    const std::size_t bit = NameBit(name);
    return scan.wanted_left > 0 && (scan.name_bits[bit / 64] >> (bit % 64) & 1) != 0;
}

void EndSection(Scan& scan) {
    if (scan.gathering == nullptr) {
        return;
    }
    KeyValueGroup& group = *scan.gathering;
    group.line_end = scan.line_end;
    scan.handle(*scan.gathering_name, group);
    Emit(scan.out, group.bytes);
    scan.gathering = nullptr;
    scan.gathering_name = nullptr;
}

void SectionBytes(Scan& scan, std::string_view bytes) {
    if (scan.gathering != nullptr) {
        scan.gathering->bytes.append(bytes);
    } else {
        Emit(scan.out, bytes);
    }
}

// The entry of a section asked for and not found before, or null.
KeyValueGroups::iterator WantedSection(Scan& scan, std::string_view name, bool is_top) {
    // "[]" names no group: the empty name stands for the top of the file.
    const auto found = is_top ? scan.groups.find(std::string_view{})
                              : (name.empty() ? scan.groups.end() : scan.groups.find(name));
    return found == scan.groups.end() || found->second.found ? scan.groups.end() : found;
}

void StartGathering(Scan& scan, KeyValueGroups::iterator entry, bool is_top) {
    KeyValueGroup& group = entry->second;
    group = KeyValueGroup{};
    group.found = true;
    group.is_top = is_top;
    --scan.wanted_left;
    scan.gathering = &group;
    scan.gathering_name = &entry->first;
}

// The file's own line break, from its first line.
std::string LineEndOf(std::string_view bytes) {
    const std::size_t at = bytes.find_first_of("\r\n");
    if (at == std::string_view::npos) {
        return std::string(kDefaultLineEnd);
    }
    return std::string(bytes.substr(at, FirstBreakLength(bytes.substr(at))));
}

// The end of the last whole line in the buffer; a CR as its last byte may
// yet be followed by an LF.
std::size_t WholeLinesEnd(std::string_view buffer, bool at_end) {
    if (at_end) {
        return buffer.size();
    }
    std::size_t end = buffer.size();
    while (end > 0) {
        const char c = buffer[end - 1];
        if (c == '\n' || (c == '\r' && end < buffer.size())) {
            return end;
        }
        --end;
    }
    return 0;
}

// Splits whole lines into sections at the group headers. A header is a
// line whose first byte after blanks is "[": found by searching for that
// byte and looking back to the line's start, so that the bytes in between
// are never looked at one by one. Sections not asked for pass on in one
// piece.
void ScanLines(Scan& scan, std::string_view bytes) {
    std::size_t from = 0;  // the bytes before it are handed on
    std::size_t search = 0;
    while (search < bytes.size()) {
        const void* hit = std::memchr(bytes.data() + search, '[', bytes.size() - search);
        if (hit == nullptr) {
            break;
        }
        const auto bracket = static_cast<std::size_t>(static_cast<const char*>(hit) - bytes.data());
        std::size_t start = bracket;
        while (start > 0 && IsBlank(bytes[start - 1])) {
            --start;
        }
        search = bracket + 1;
        if (start > 0 && !IsLineEnd(bytes[start - 1])) {
            continue;
        }
        std::size_t text_end = bracket;
        while (text_end < bytes.size() && !IsLineEnd(bytes[text_end])) {
            ++text_end;
        }
        search = text_end;
        std::string_view name = bytes.substr(bracket + 1, text_end - bracket - 1);
        name = name.substr(0, name.find(']'));
        const auto wanted =
            MayBeWanted(scan, name) ? WantedSection(scan, name, false) : scan.groups.end();
        if (scan.gathering == nullptr && wanted == scan.groups.end()) {
            continue;
        }
        SectionBytes(scan, bytes.substr(from, start - from));
        EndSection(scan);
        from = start;
        if (wanted != scan.groups.end()) {
            StartGathering(scan, wanted, false);
        }
    }
    SectionBytes(scan, bytes.substr(from));
}

// Reads the open file once through `scan`. Stops early, when only
// reading, once every group asked for is found. False on a read failure.
bool ScanFile(platform::DocumentFile& file, Scan& scan, std::size_t chunk, bool stop_early) {
    if (chunk == 0) {
        chunk = kGroupReadChunk;
    }
    MarkNames(scan);
    // Bytes [0, have) of the buffer are read and not yet handed on; it grows
    // only for a line longer than the free room.
    std::string buffer(chunk, '\0');
    std::size_t have = 0;
    bool first = true;
    bool at_end = false;
    while (!at_end) {
        if (buffer.size() - have < chunk) {
            buffer.resize(have + chunk);
        }
        const std::int64_t n =
            platform::ReadDocumentPart(file, buffer.data() + have, buffer.size() - have);
        if (n < 0) {
            return false;
        }
        have += static_cast<std::size_t>(n);
        at_end = n == 0;
        const std::size_t end = WholeLinesEnd(std::string_view(buffer.data(), have), at_end);
        if (end == 0 && !at_end) {
            continue;
        }
        std::string_view lines(buffer.data(), end);
        if (first) {
            first = false;
            if (lines.size() > 2 && lines.starts_with(kByteOrderMark)) {
                Emit(scan.out, kByteOrderMark);
                lines.remove_prefix(kByteOrderMark.size());
            }
            scan.line_end = LineEndOf(lines);
            const auto top = WantedSection(scan, {}, true);
            if (top != scan.groups.end()) {
                StartGathering(scan, top, true);
            }
        }
        ScanLines(scan, lines);
        std::memmove(buffer.data(), buffer.data() + end, have - end);
        have -= end;
        if (stop_early && scan.wanted_left == 0 && scan.gathering == nullptr) {
            return true;
        }
    }
    EndSection(scan);
    return true;
}

// New groups go after everything else, each on lines of its own.
// The top of a new file comes before its groups.
void AppendNewGroups(Scan& scan, const std::vector<std::string>& names) {
    std::vector<const std::string*> order;
    for (const std::string& name : names) {
        order.insert(name.empty() ? order.begin() : order.end(), &name);
    }
    for (const std::string* name_at : order) {
        const std::string& name = *name_at;
        const auto entry = scan.groups.find(name);
        if (entry == scan.groups.end() || entry->second.found) {
            continue;
        }
        KeyValueGroup& group = entry->second;
        group = KeyValueGroup{};
        group.found = true;
        group.is_top = name.empty();
        group.line_end = scan.line_end;
        if (!group.is_top) {
            group.bytes = "[" + name + "]" + scan.line_end;
        }
        scan.handle(name, group);
        if (group.changed) {
            if (!IsLineEnd(scan.out.last)) {
                Emit(scan.out, scan.line_end);
            }
            Emit(scan.out, group.bytes);
        }
    }
}

}  // namespace

std::string GroupValue(const KeyValueGroup& group, const std::string& key,
                       const std::string& default_text) {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string_view value;
    if (!FindEntry(group, key, begin, end, &value)) {
        return default_text;
    }
    return std::string(TrimTrailingBlanks(value));
}

void SetGroupValue(KeyValueGroup& group, const std::string& key, const std::string& value) {
    group.changed = true;
    const std::string text = key + " = " + value;
    std::size_t begin = 0;
    std::size_t end = 0;
    if (FindEntry(group, key, begin, end)) {
        group.bytes.replace(begin, end - begin, text);
        return;
    }
    // After the group's last line, before the blank lines that end it.
    const std::string& line_end =
        group.line_end.empty() ? std::string(kDefaultLineEnd) : group.line_end;
    std::string& bytes = group.bytes;
    std::size_t text_end = bytes.size();
    while (text_end > 0 && IsLineEnd(bytes[text_end - 1])) {
        --text_end;
    }
    const std::size_t first_break = FirstBreakLength(std::string_view(bytes).substr(text_end));
    if (first_break == 0) {
        bytes += (bytes.empty() ? "" : line_end) + text + line_end;
    } else {
        bytes.insert(text_end + first_break, text + line_end);
    }
}

bool ReadKeyValueGroups(const std::string& path, KeyValueGroups& groups, std::size_t chunk) {
    platform::DocumentFile file;
    if (platform::OpenDocumentUnread(path, file) == platform::OpenResult::Failed) {
        return false;
    }
    Output nowhere;
    const GroupHandler keep = [](const std::string&, KeyValueGroup&) {};
    Scan scan{groups, keep, nowhere, {}, 0, nullptr, nullptr, {}};
    for (auto& [name, group] : groups) {
        group = KeyValueGroup{};
        ++scan.wanted_left;
    }
    const bool read = ScanFile(file, scan, chunk, true);
    platform::CloseDocument(file);
    return read;
}

bool RewriteKeyValueGroups(const std::string& path, const std::vector<std::string>& names,
                           const GroupHandler& edit, int new_mode, std::size_t chunk) {
    KeyValueGroups groups;
    for (const std::string& name : names) {
        groups.try_emplace(name);
    }
    platform::DocumentFile file;
    const platform::OpenResult opened = platform::OpenDocumentUnread(path, file);
    if (opened != platform::OpenResult::ReadWrite) {
        bool written = false;
        if (opened == platform::OpenResult::ReadOnly) {
            // Nothing to change needs no writing.
            written = names.empty();
        } else if (!platform::FileExists(path) && platform::CreateDocument(path, file)) {
            // A new file: only the new groups, small enough to gather.
            std::string contents;
            Output memory;
            memory.memory = &contents;
            Scan scan{groups, edit, memory, std::string(kDefaultLineEnd), 0, nullptr, nullptr, {}};
            AppendNewGroups(scan, names);
            written = platform::ReplaceDocument(file, contents, new_mode);
        }
        platform::CloseDocument(file);
        return written;
    }
    if (names.empty()) {
        platform::CloseDocument(file);
        return true;
    }
    platform::DocumentReplacement replacement;
    if (!platform::StartDocumentReplacement(file, replacement)) {
        platform::CloseDocument(file);
        return false;
    }
    Output out;
    out.replacement = &replacement;
    Scan scan{groups, edit, out, {}, groups.size(), nullptr, nullptr, {}};
    const bool read = ScanFile(file, scan, chunk, false);
    if (read) {
        AppendNewGroups(scan, names);
    }
    bool written = false;
    if (read && out.ok) {
        written = platform::FinishDocumentReplacement(file, replacement);
    } else {
        platform::AbandonDocumentReplacement(replacement);
    }
    platform::CloseDocument(file);
    return written;
}

}  // namespace quarnel
