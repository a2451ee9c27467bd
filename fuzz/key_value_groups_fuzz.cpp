// Any bytes as a large key-value file read and rewritten group by group, in
// read parts of a size the input picks: every group reads as the whole
// document reads it, a rewrite that changes nothing keeps every byte, and
// a rewrite of some groups stores their values and leaves every other
// group, and the bytes, the same whatever the part size.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/key_value_file.h"
#include "config/key_value_groups.h"
#include "fuzz_folder.h"
#include "fuzz_support.h"

namespace quarnel::fuzz {
namespace {

constexpr const char* kFile = "groups.txt";
const std::vector<std::string> kKeys = {"a", "Deleted", "key", ""};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The group names that lines of the input would open, found without the
// component's reader, and names that stand in no header.
std::vector<std::string> NamesOf(std::string_view bytes) {
    std::vector<std::string> names{"", "fuzz", "[]"};
    std::size_t pos = 0;
    while (pos < bytes.size() && names.size() < 60) {
        std::size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            end = bytes.size();
        }
        std::string_view line = bytes.substr(pos, end - pos);
        pos = end + 1;
        while (!line.empty() && IsBlank(line.front())) {
            line.remove_prefix(1);
        }
        if (!line.empty() && line.front() == '[') {
            std::string_view name = line.substr(1);
            names.emplace_back(name.substr(0, name.find(']')));
        }
    }
    return names;
}

std::string DocumentValue(const std::string& group, const std::string& key) {
    Check(OpenKeyValueFile(kFile, GroupMatch::Exact), "the file opens");
    const std::string value = SelectGroup(group) ? ReadValue(key, "\n") : "\t";
    CloseKeyValueFile();
    return value;
}

std::vector<std::string> DocumentValues(const std::vector<std::string>& names) {
    std::vector<std::string> values;
    for (const std::string& name : names) {
        for (const std::string& key : kKeys) {
            values.push_back(DocumentValue(name, key));
        }
    }
    return values;
}

std::vector<std::string> GroupValues(const std::vector<std::string>& names, std::size_t chunk) {
    KeyValueGroups groups;
    for (const std::string& name : names) {
        groups.try_emplace(name);
    }
    Check(ReadKeyValueGroups(kFile, groups, chunk), "the file reads");
    std::vector<std::string> values;
    for (const std::string& name : names) {
        const KeyValueGroup& group = groups.at(name);
        for (const std::string& key : kKeys) {
            values.push_back(group.found ? GroupValue(group, key, "\n") : "\t");
        }
    }
    return values;
}

}  // namespace
}  // namespace quarnel::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quarnel::fuzz::EnterOwnFolder("key-value-groups");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarnel;
    using namespace quarnel::fuzz;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t chunk = size == 0 ? 1 : static_cast<unsigned char>(input[0]) % 17 + 1;
    WriteFile(kFile, input);
    const std::vector<std::string> names = NamesOf(input);
    const std::vector<std::string> whole = DocumentValues(names);
    Check(GroupValues(names, chunk) == whole, "groups read in parts as the whole document");
    Check(GroupValues(names, kGroupReadChunk) == whole, "groups read at once as the document");

    const auto nothing = [](const std::string&, KeyValueGroup&) {};
    Check(RewriteKeyValueGroups(kFile, names, nothing, 0600, chunk), "a rewrite succeeds");
    Check(ReadFile(kFile) == input, "a rewrite that changes nothing keeps every byte");

    // Every other name edited, with a value cut from the input.
    std::vector<std::string> edited;
    for (std::size_t i = 0; i < names.size(); i += 2) {
        if (names[i].find_first_of("]\r\n") == std::string::npos) {
            edited.push_back(names[i]);
        }
    }
    std::string value = input.substr(size / 2, 12);
    std::erase_if(value, [](char c) { return c == '\r' || c == '\n' || IsBlank(c); });
    const auto edit = [&value](const std::string&, KeyValueGroup& group) {
        SetGroupValue(group, "a", value);
        SetGroupValue(group, "Deleted", "1");
    };
    Check(RewriteKeyValueGroups(kFile, edited, edit, 0600, chunk), "the rewrite succeeds");
    const std::string in_parts = ReadFile(kFile);
    WriteFile(kFile, input);
    Check(RewriteKeyValueGroups(kFile, edited, edit, 0600, kGroupReadChunk),
          "the rewrite succeeds");
    Check(ReadFile(kFile) == in_parts, "the rewrite is the same whatever the part size");
    const std::vector<std::string> after = DocumentValues(names);
    for (std::size_t n = 0; n < names.size(); ++n) {
        const bool is_edited = std::find(edited.begin(), edited.end(), names[n]) != edited.end();
        for (std::size_t k = 0; k < kKeys.size(); ++k) {
            const std::string& now = after[n * kKeys.size() + k];
            if (!is_edited) {
                Check(now == whole[n * kKeys.size() + k], "other groups read the same");
            } else if (kKeys[k] == "a") {
                Check(now == value, "the written value is stored");
            } else if (kKeys[k] == "Deleted") {
                Check(now == "1", "the written flag is stored");
            }
        }
    }
    return 0;
}
