// A few groups of a large key-value file, read and rewritten in one pass
// over the file: the rest of it is never parsed, and a rewrite streams it
// into the new file as its bytes stand. Group names match byte for byte,
// keys fold the letters A to Z, as GroupMatch::Exact documents have it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quarnel {

struct KeyValueGroup {
    bool found = false;   // the file holds it (the top of the file always)
    bool is_top = false;  // the lines before the first group header
    bool changed = false;
    // A group's header line and every line up to the next header, or the
    // top of the file without a byte order mark, as the bytes stand.
    std::string bytes;
    std::string line_end;  // the file's own, for new lines
};

struct GroupNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
        return std::hash<std::string_view>{}(name);
    }
};
// By exact name; "" is the top of the file, never a group "[]".
using KeyValueGroups =
    std::unordered_map<std::string, KeyValueGroup, GroupNameHash, std::equal_to<>>;

inline constexpr std::size_t kGroupReadChunk = 256 * 1024;

// The value of the first entry of the key, blanks trimmed, or the default.
std::string GroupValue(const KeyValueGroup& group, const std::string& key,
                       const std::string& default_text);
// Sets the first entry of the key, or adds one at the group's end.
void SetGroupValue(KeyValueGroup& group, const std::string& key, const std::string& value);

// Reads the first group of each name in `groups` from the file; false when
// the file cannot be opened (the groups stay as they are).
bool ReadKeyValueGroups(const std::string& path, KeyValueGroups& groups,
                        std::size_t chunk = kGroupReadChunk);

// Rewrites the file with each named group as `edit` leaves it, the first
// group of that name in its place and a new one at the end in the order of
// `names`; every other byte stays. A file that exists but cannot be opened
// for writing is left alone; a missing one is made with `new_mode`. False
// when the file could not be written.
bool RewriteKeyValueGroups(const std::string& path, const std::vector<std::string>& names,
                           const std::function<void(const std::string&, KeyValueGroup&)>& edit,
                           int new_mode, std::size_t chunk = kGroupReadChunk);

}  // namespace quarnel
