#include "config/key_value_file.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/os.h"

namespace quarnel {

namespace {

enum class ItemKind { Comment, Entry };

// Names, keys and values are held as the file's bytes, in either mode.
struct Item {
    ItemKind kind = ItemKind::Entry;
    std::string key;    // comment text for a comment
    std::string value;  // leading blanks removed, trailing ones kept
};

struct Section {
    std::string name;
    std::vector<Item> items;
};

struct KeyValueState {
    bool open = false;       // a document exists, with its file or only its path
    bool have_file = false;  // false after a failed open: only the path is kept
    platform::DocumentFile file;
    bool utf8 = false;
    std::vector<Item> top;          // entries before the first group header
    std::vector<Section> sections;  // in file order, duplicates included
    bool exact_groups = false;
    // First section of each name (folded unless matched exactly): the lookup
    // result of a scan from the start, without the scan. Later duplicates
    // are never selected.
    std::unordered_map<std::string, std::size_t> first_section;
    static constexpr std::size_t kTop = static_cast<std::size_t>(-1);
    std::size_t current = kTop;
    bool pending = false;
    std::string pending_name;
    bool changed = false;
    bool created = false;       // replaces the file on close, changed or not
    bool private_only = false;  // the rewrite takes away group and other access
    int create_mode = 0644;     // outlives the document: mode of the last create
};

KeyValueState kv;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

char FoldByte(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Folded(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) {
        c = FoldByte(c);
    }
    return folded;
}

std::string_view TrimTrailingBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string_view SkipLeadingBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    return text;
}

// The stored form of a byte value in UTF-8 mode: each byte is the code
// point of the same number.
std::string Latin1ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

// Empty when the text holds a character above U+00FF or is not valid UTF-8.
// Below U+0100 the only valid multi-byte forms start with C2 or C3.
std::string Utf8ToLatin1(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            out += text[i];
            continue;
        }
        if ((byte != 0xC2 && byte != 0xC3) || i + 1 == text.size()) {
            return {};
        }
        const auto next = static_cast<unsigned char>(text[i + 1]);
        if ((next & 0xC0) != 0x80) {
            return {};
        }
        out += static_cast<char>(((byte & 0x1F) << 6) | (next & 0x3F));
        ++i;
    }
    return out;
}

std::string GroupKey(const std::string& name) {
    return kv.exact_groups ? name : Folded(name);
}

void AddSection(std::string name) {
    kv.first_section.try_emplace(GroupKey(name), kv.sections.size());
    kv.sections.push_back(Section{std::move(name), {}});
}

std::vector<Item>& CurrentItems() {
    return kv.current == KeyValueState::kTop ? kv.top : kv.sections[kv.current].items;
}

Item* FindEntry(std::vector<Item>& items, std::string_view key) {
    for (Item& item : items) {
        if (item.kind == ItemKind::Entry && SameFolded(item.key, key)) {
            return &item;
        }
    }
    return nullptr;
}

void ParseLine(std::string_view line) {
    line = SkipLeadingBlanks(line);
    if (line.empty()) {
        return;
    }
    if (line.front() == '[') {
        line.remove_prefix(1);
        AddSection(std::string(line.substr(0, line.find(']'))));
        return;
    }
    std::vector<Item>& items = kv.sections.empty() ? kv.top : kv.sections.back().items;
    if (line.front() == ';') {
        line.remove_prefix(1);
        if (!line.empty() && line.front() == ' ') {
            line.remove_prefix(1);
        }
        items.push_back(Item{ItemKind::Comment, std::string(line), {}});
        return;
    }
    const std::size_t equals = line.find('=');
    Item entry;
    entry.key = TrimTrailingBlanks(line.substr(0, equals));
    if (equals != std::string_view::npos) {
        entry.value = SkipLeadingBlanks(line.substr(equals + 1));
    }
    items.push_back(std::move(entry));
}

void ParseDocument(std::string_view bytes) {
    if (bytes.size() > 2 && bytes.substr(0, 3) == kByteOrderMark) {
        kv.utf8 = true;
        bytes.remove_prefix(3);
    }
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = pos;
        while (end < bytes.size() && !IsLineEnd(bytes[end])) {
            ++end;
        }
        ParseLine(bytes.substr(pos, end - pos));
        while (end < bytes.size() && IsLineEnd(bytes[end])) {
            ++end;
        }
        pos = end;
    }
}

void AppendItems(std::string& out, const std::vector<Item>& items) {
    for (const Item& item : items) {
        if (item.kind == ItemKind::Comment) {
            out += "; ";
            out += item.key;
        } else {
            out += item.key;
            out += " = ";
            out += item.value;
        }
        out += "\r\n";
    }
}

// In UTF-8 mode the mark and its line end come first. A plain document
// whose first line begins with the mark's bytes is written after an empty
// line: only a mark at byte 0 makes a file UTF-8, and so it reads back as
// the same plain document.
std::string BuildDocument() {
    std::string out;
    AppendItems(out, kv.top);
    for (const Section& section : kv.sections) {
        out += '[';
        out += section.name;
        out += "]\r\n";
        AppendItems(out, section.items);
    }
    if (kv.utf8) {
        out.insert(0, std::string(kByteOrderMark) + "\r\n");
    } else if (out.starts_with(kByteOrderMark)) {
        out.insert(0, "\r\n");
    }
    return out;
}

bool WriteBack() {
    // After a failed open: create the file, or take it if it exists by now.
    if (!kv.have_file) {
        const std::string path = kv.file.path;
        if (!platform::CreateDocument(path, kv.file)) {
            return false;
        }
    }
    return platform::ReplaceDocument(kv.file, BuildDocument(), kv.create_mode, kv.private_only);
}

// The entry of the key in the current group, or null.
const Item* FindValue(const std::string& key) {
    if (!kv.open || kv.pending) {
        return nullptr;
    }
    return FindEntry(CurrentItems(), key);
}

std::string TrimmedValue(const Item& entry) {
    return std::string(TrimTrailingBlanks(SkipLeadingBlanks(entry.value)));
}

void StartDocument() {
    CloseKeyValueFile();
    kv.open = true;
}

}  // namespace

bool SameFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldByte(a[i]) != FoldByte(b[i])) {
            return false;
        }
    }
    return true;
}

bool OpenKeyValueFile(const std::string& path, GroupMatch match) {
    StartDocument();
    kv.exact_groups = match == GroupMatch::Exact;
    std::string bytes;
    const platform::OpenResult result = platform::OpenDocument(path, kv.file, bytes);
    if (result == platform::OpenResult::Failed) {
        kv.file.path = path;
        return false;
    }
    kv.have_file = true;
    ParseDocument(bytes);
    return true;
}

platform::FileTrust KeyValueFileTrust() {
    return kv.have_file ? platform::DocumentTrust(kv.file) : platform::FileTrust::Own;
}

bool CreateKeyValueFile(const std::string& path, int mode, GroupMatch match) {
    CloseKeyValueFile();
    kv.create_mode = mode;
    kv.exact_groups = match == GroupMatch::Exact;
    if (!platform::CreateDocument(path, kv.file)) {
        return false;
    }
    kv.open = true;
    kv.have_file = true;
    kv.created = true;
    return true;
}

bool SelectGroup(const std::string& name) {
    if (!kv.open) {
        return false;
    }
    if (name.empty()) {
        kv.current = KeyValueState::kTop;
        kv.pending = false;
        kv.pending_name.clear();
        return true;
    }
    const auto found = kv.first_section.find(GroupKey(name));
    if (found == kv.first_section.end()) {
        kv.pending = true;
        kv.pending_name = name;
        return false;
    }
    kv.current = found->second;
    kv.pending = false;
    kv.pending_name.clear();
    return true;
}

std::string ReadValue(const std::string& key, const std::string& default_text) {
    const Item* entry = FindValue(key);
    return entry == nullptr ? default_text : TrimmedValue(*entry);
}

std::string ReadByteValue(const std::string& key, const std::string& default_bytes) {
    const Item* entry = FindValue(key);
    if (entry == nullptr) {
        return default_bytes;
    }
    const std::string stored = TrimmedValue(*entry);
    return kv.utf8 ? Utf8ToLatin1(stored) : stored;
}

void WriteValue(const std::string& key, const std::string& value) {
    if (!kv.open) {
        return;
    }
    if (kv.pending) {
        AddSection(std::move(kv.pending_name));
        kv.current = kv.sections.size() - 1;
        kv.pending = false;
        kv.pending_name.clear();
    }
    std::vector<Item>& items = CurrentItems();
    if (Item* entry = FindEntry(items, key)) {
        entry->key = key;
        entry->value = value;
    } else {
        items.push_back(Item{ItemKind::Entry, key, value});
    }
    kv.changed = true;
}

void RemoveValue(const std::string& key) {
    if (!kv.open || kv.pending) {
        return;
    }
    std::vector<Item>& items = CurrentItems();
    const auto removed = std::erase_if(items, [&](const Item& item) {
        return item.kind == ItemKind::Entry && SameFolded(item.key, key);
    });
    kv.changed = kv.changed || removed > 0;
}

void WriteByteValue(const std::string& key, const std::string& bytes) {
    WriteValue(key, kv.utf8 ? Latin1ToUtf8(bytes) : bytes);
}

void KeepKeyValueFilePrivate() {
    kv.private_only = kv.open;
}

bool CloseKeyValueFile() {
    const bool written = !(kv.open && (kv.changed || kv.created)) || WriteBack();
    platform::CloseDocument(kv.file);
    const int create_mode = kv.create_mode;
    kv = KeyValueState{};
    kv.create_mode = create_mode;
    return written;
}

std::string FormatInteger(std::int32_t value) {
    return std::to_string(value);
}

// Out-of-range numbers saturate at the 32-bit limits instead of wrapping, so
// a larger number never reads as a smaller one.
std::int32_t ParseInteger(const std::string& text) {
    std::string_view rest = SkipLeadingBlanks(text);
    bool negative = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    const std::int64_t limit =
        negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                 : std::numeric_limits<std::int32_t>::max();
    std::int64_t magnitude = 0;
    for (const char c : rest) {
        if (c < '0' || c > '9') {
            break;
        }
        magnitude = std::min<std::int64_t>(magnitude * 10 + (c - '0'), limit);
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace quarnel
