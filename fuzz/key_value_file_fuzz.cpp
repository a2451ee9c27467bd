// Any bytes as a key-value file: a written value reads back, the rewritten
// file reads back with the same groups and values, and rewriting it again
// changes no byte.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/key_value_file.h"
#include "fuzz_folder.h"
#include "fuzz_support.h"

namespace quarnel::fuzz {
namespace {

constexpr const char* kFile = "doc.ini";

struct Probe {
    std::string group;
    std::string key;
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The group and key names the input spells, found line by line without the
// component's parser; reading them all shows what a document holds.
std::vector<Probe> ProbesOf(std::string_view bytes) {
    std::vector<Probe> probes;
    std::string group;
    if (bytes.size() > 2 && bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }
    std::size_t pos = 0;
    while (pos < bytes.size() && probes.size() < 500) {
        std::size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            end = bytes.size();
        }
        std::string_view line = bytes.substr(pos, end - pos);
        pos = end + 1;
        while (!line.empty() && IsBlank(line.front())) {
            line.remove_prefix(1);
        }
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            group = std::string(line.substr(1, line.find(']') - 1));
            probes.push_back({group, "key"});
            continue;
        }
        std::string_view key = line.substr(0, line.find('='));
        while (!key.empty() && IsBlank(key.back())) {
            key.remove_suffix(1);
        }
        probes.push_back({group, std::string(key)});
        // The mark's bytes may stand in front of a name.
        if (key.starts_with("\xEF\xBB\xBF")) {
            probes.push_back({group, std::string(key.substr(3))});
        }
    }
    return probes;
}

std::vector<std::string> ReadProbes(const std::vector<Probe>& probes) {
    std::vector<std::string> values;
    for (const Probe& probe : probes) {
        SelectGroup(probe.group);
        values.push_back(ReadValue(probe.key, "<missing>") + "|" +
                         ReadByteValue(probe.key, "<missing>"));
    }
    return values;
}

std::string Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

// Opens the file, writes the value and closes it; the file's bytes after.
std::string WriteAndClose(const Probe& at, const std::string& value) {
    Check(OpenKeyValueFile(kFile), "the file opens");
    SelectGroup(at.group);
    WriteValue(at.key, value);
    Check(ReadValue(at.key, "<missing>") == Trimmed(value), "a written value reads back");
    Check(CloseKeyValueFile(), "the rewrite succeeds");
    return ReadFile(kFile);
}

}  // namespace
}  // namespace quarnel::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quarnel::fuzz::EnterOwnFolder("key-value-file");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarnel;
    using namespace quarnel::fuzz;
    const std::string input(reinterpret_cast<const char*>(data), size);
    WriteFile(kFile, input);
    const std::vector<Probe> probes = ProbesOf(input);

    Check(OpenKeyValueFile(kFile), "the file opens");
    const std::vector<std::string> before = ReadProbes(probes);
    CloseKeyValueFile();
    Check(ReadFile(kFile) == input, "a document only read is not written");

    // The written value: the input's first bytes, as a value can hold them.
    std::string value = input.substr(0, 24);
    std::erase_if(value, [](char c) { return c == '\r' || c == '\n'; });
    const Probe written{probes.empty() ? "Fuzz" : probes.front().group, "FuzzWritten"};
    const std::string first = WriteAndClose(written, value);

    Check(OpenKeyValueFile(kFile), "the rewritten file opens");
    SelectGroup(written.group);
    Check(ReadValue(written.key, "<missing>") == Trimmed(value), "the written value is stored");
    const std::vector<std::string> after = ReadProbes(probes);
    CloseKeyValueFile();
    for (std::size_t i = 0; i < probes.size(); ++i) {
        const bool same_entry =
            SameFolded(probes[i].group, written.group) && SameFolded(probes[i].key, written.key);
        Check(same_entry || before[i] == after[i], "values read back after the rewrite");
    }
    Check(WriteAndClose(written, value) == first, "rewriting again changes no byte");
    return 0;
}
