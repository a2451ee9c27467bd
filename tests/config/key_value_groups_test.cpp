#include "config/key_value_groups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "config/key_value_file.h"
#include "platform/os.h"
#include "support/workspace.h"

namespace quarnel {
namespace {

using namespace std::string_literals;
using testing::ReadBytes;
using testing::WriteBytes;

using KeyValueGroupsTest = testing::Workspace;

// Large texts compared by where they first differ, not by a full diff.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
    const auto [at, unused] =
        std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    const auto offset = static_cast<std::size_t>(at - actual.begin());
    return ::testing::AssertionFailure()
           << "sizes " << actual.size() << " and " << expected.size() << ", first difference at "
           << offset << ": " << ::testing::PrintToString(actual.substr(offset, 40)) << " vs "
           << ::testing::PrintToString(expected.substr(offset, 40));
}

const char* const kFile = "groups.txt";
const std::vector<std::size_t> kChunks = {1, 2, 3, 7, 64, kGroupReadChunk};
const std::vector<std::string> kKeys = {"a", "B", "c", "d", "x", "Deleted", ""};

// Files of every line form the format knows, each ending in its own way.
std::vector<std::string> Documents() {
    return {
        "top = 1\r\n[g]\r\na = 1\r\nA = 2\r\n[h]\r\nb=2\r\n[g]\r\na = 3\r\n",
        "top = 1\n[g]\n  a =  x y  \nb\n;c = 9\n[G]\nc = 5\n[]\nd = 4\n[h]\n\n\nx = 8",
        "\xEF\xBB\xBF[g]\rc = 3\r\r[h]\rx = 1\r",
        "\xEF\xBB\xBF  [g] rest\r\n\td\t=\t7\t\r\n[open\r\nx = 2\r\n[a]b]\r\nx = 3\r\n",
        "x = [g]\r\n[ g ]\r\na = 4\r\n\xEF\xBB\xBF[h]\r\nx = 5\r\n [g]\r\n[g\r\n",
        "c = 1\r\n\r\n[g]",
        "",
        "\r\n\n[h]\r\nx=1\r\n[g]\r\n" + std::string(300, 'a') + " = long\r\nB = 2\r\n",
    };
}

// What the whole-document reader finds for the group and key.
std::string DocumentValue(const std::string& group, const std::string& key) {
    EXPECT_TRUE(OpenKeyValueFile(kFile, GroupMatch::Exact));
    const std::string value = SelectGroup(group) ? ReadValue(key, "\n") : "\t";
    CloseKeyValueFile();
    return value;
}

// Groups read in small parts, split anywhere, hold what the whole document
// holds; a missing group is not found.
TEST_F(KeyValueGroupsTest, GroupsReadInPartsAsTheWholeDocumentReadsThem) {
    const std::vector<std::string> names = {"", "g", "G", "h", " g ", "open", "a", "missing"};
    for (const std::string& document : Documents()) {
        SCOPED_TRACE(::testing::PrintToString(document));
        WriteBytes(kFile, document);
        for (const std::size_t chunk : kChunks) {
            SCOPED_TRACE(chunk);
            KeyValueGroups groups;
            for (const std::string& name : names) {
                groups.try_emplace(name);
            }
            ASSERT_TRUE(ReadKeyValueGroups(kFile, groups, chunk));
            for (const std::string& name : names) {
                const KeyValueGroup& group = groups.at(name);
                for (const std::string& key : kKeys) {
                    SCOPED_TRACE(name + "/" + key);
                    const std::string expected = DocumentValue(name, key);
                    EXPECT_EQ(group.found ? GroupValue(group, key, "\n") : "\t", expected);
                }
            }
        }
    }
    KeyValueGroups groups{{"g", {}}};
    EXPECT_FALSE(ReadKeyValueGroups("absent.txt", groups));
}

// A rewrite changes only the groups asked for, whatever the read parts;
// the rest of the file stays byte for byte, and the whole-document reader
// reads the new values back.
TEST_F(KeyValueGroupsTest, RewriteKeepsEveryOtherByte) {
    const auto set_values = [](const std::string& name, KeyValueGroup& group) {
        SetGroupValue(group, "a", "neu<" + name + ">");
        SetGroupValue(group, "Deleted", "1");
    };
    for (const std::string& document : Documents()) {
        SCOPED_TRACE(::testing::PrintToString(document));
        WriteBytes(kFile, document);
        std::vector<std::tuple<std::string, std::string, std::string>> untouched;
        for (const std::string& name : {"h"s, "G"s, " g "s, "open"s, "a"s}) {
            for (const std::string& key : kKeys) {
                untouched.emplace_back(name, key, DocumentValue(name, key));
            }
        }
        std::string first;
        for (const std::size_t chunk : kChunks) {
            SCOPED_TRACE(chunk);
            WriteBytes(kFile, document);
            ASSERT_TRUE(RewriteKeyValueGroups(kFile, {"g", "new", ""}, set_values, 0600, chunk));
            const std::string written = ReadBytes(kFile);
            if (first.empty()) {
                first = written;
            }
            EXPECT_EQ(written, first);
        }
        for (const std::string& name : {"g"s, "new"s, ""s}) {
            EXPECT_EQ(DocumentValue(name, "a"), "neu<" + name + ">");
            EXPECT_EQ(DocumentValue(name, "deleted"), "1");
        }
        for (const auto& [name, key, value] : untouched) {
            EXPECT_EQ(DocumentValue(name, key), value) << name << "/" << key;
        }
    }
}

// A group in the middle of a large file: the bytes before and after it stay
// as they were, lines without "=" and blank lines too, and the new lines end
// as the file's own lines do.
TEST_F(KeyValueGroupsTest, OneGroupChangedInALargeFile) {
    for (const std::string& end : {"\r\n"s, "\n"s}) {
        SCOPED_TRACE(::testing::PrintToString(end));
        std::string before;
        for (int i = 0; i < 20000; ++i) {
            before += "[r" + std::to_string(i) + "]" + end + "v=" + std::to_string(i) + end + "x" +
                      end + end;
        }
        const std::string group = "[target]" + end + "; note" + end + "a = 1" + end + end;
        const std::string after = "[tail]" + end + "y" + end;
        WriteBytes(kFile, before + group + after);
        ASSERT_TRUE(RewriteKeyValueGroups(
            kFile, {"target"},
            [](const std::string&, KeyValueGroup& g) {
                SetGroupValue(g, "A", "2");
                SetGroupValue(g, "b", "3");
            },
            0600));
        EXPECT_TRUE(SameBytes(ReadBytes(kFile), before + "[target]" + end + "; note" + end +
                                                    "A = 2" + end + "b = 3" + end + end + after));
    }
}

// A write that fails part way leaves the old file whole and no copy behind.
TEST_F(KeyValueGroupsTest, AFailedWriteLeavesTheOldFile) {
    std::string document;
    for (int i = 0; i < 5000; ++i) {
        document += "[r" + std::to_string(i) + "]\r\nv = " + std::to_string(i) + "\r\n";
    }
    WriteBytes(kFile, document);
    {
        testing::FileSizeLimit full(static_cast<long>(document.size() / 2));
        EXPECT_FALSE(RewriteKeyValueGroups(
            kFile, {"r10", "new"},
            [](const std::string&, KeyValueGroup& g) { SetGroupValue(g, "v", "x"); }, 0600, 4096));
    }
    EXPECT_EQ(ReadBytes(kFile), document);
    EXPECT_EQ(platform::ListFiles(".", "*"), std::vector<std::string>{kFile});
    EXPECT_EQ(platform::ListFiles(".", ".*"), std::vector<std::string>{});
}

// Where the folder takes no new file, the file itself is rewritten.
TEST_F(KeyValueGroupsTest, AFolderThatTakesNoNewFileGetsTheFileRewrittenInPlace) {
    std::filesystem::create_directory("sealed");
    const std::string path = "sealed/"s + kFile;
    WriteBytes(path, "[a]\r\nv = 1\r\n[b]\r\nv = 2\r\n");
    testing::WriteProtected sealed("sealed");
    if (!sealed.Sealed()) {
        GTEST_SKIP() << "the folder cannot be sealed here";
    }
    ASSERT_TRUE(RewriteKeyValueGroups(
        path, {"a"}, [](const std::string&, KeyValueGroup& g) { SetGroupValue(g, "v", "10"); },
        0600, 3));
    EXPECT_EQ(ReadBytes(path), "[a]\r\nv = 10\r\n[b]\r\nv = 2\r\n");
    EXPECT_EQ(platform::ListFiles("sealed", "*"), std::vector<std::string>{kFile});
}

}  // namespace
}  // namespace quarnel
