// The shipped help: the compiled file holds the pages F1 asks for, and the
// pages' links and the contents and index entries lead somewhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/workspace.h"

namespace quarnel::testing {
namespace {

namespace fs = std::filesystem;

// Help sources are read from the source tree, not from the compiled file.
const fs::path kHelpSources = fs::path(QUARNEL_SOURCE_DIR) / "data" / "help";

// Collects capture group 1 of every non-overlapping match, in text order; each pattern used here
// has exactly one group.
std::vector<std::string> Matches(const std::string& text, const std::regex& pattern) {
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
         it != std::sregex_iterator(); ++it) {
        found.push_back((*it)[1]);
    }
    return found;
}

// The compiled file is expected next to the program binary and must start with the "ITSF"
// signature; each page path is searched as raw bytes anywhere in it.
TEST(HelpPagesTest, CompiledFileHoldsTheStartPageAndTheThreeWindowPages) {
    const std::string chm = ReadBytes(fs::path(QUARNEL_BINARY).parent_path() / "Quarnel.chm");
    ASSERT_GT(chm.size(), 4u);
    EXPECT_EQ(chm.substr(0, 4), "ITSF");
    for (const char* page :
         {"/index.htm", "/files/quarnel-window-main.htm", "/files/quarnel-window-message.htm",
          "/files/quarnel-window-settings.htm"}) {
        EXPECT_NE(chm.find(page), std::string::npos) << page;
    }
}

// Every file yields a target for its own path and one for each named anchor; links resolve against
// the linking file's folder and are normalised, so "../index.htm" in "files/a.htm" becomes
// "index.htm". Contents and index entries are taken as already relative to the help root.
TEST(HelpPagesTest, EveryLinkAndEntryLeadsToAPageAndItsAnchor) {
    const std::regex anchor(R"re(<a name="([^"]+)")re");
    const std::regex link(R"re(href="([^"]+)")re");
    const std::regex entry(R"re(name="Local" value="([^"]+)")re");
    std::set<std::string> targets;  // "page#anchor" and "page", relative to the project
    std::vector<std::pair<std::string, std::string>> uses;  // from, relative target
    for (const auto& item : fs::recursive_directory_iterator(kHelpSources)) {
        const std::string name = fs::relative(item.path(), kHelpSources).generic_string();
        const std::string text = ReadBytes(item.path());
        targets.insert(name);
        for (const std::string& a : Matches(text, anchor)) {
            targets.insert(name + "#" + a);
        }
        const std::string folder = fs::path(name).parent_path().generic_string();
        for (const std::string& href : Matches(text, link)) {
            uses.emplace_back(name, (fs::path(folder) / href).lexically_normal().generic_string());
        }
        for (const std::string& local : Matches(text, entry)) {
            uses.emplace_back(name, local);
        }
    }
    // More than 30 uses keeps a scan that found almost nothing from passing.
    EXPECT_GT(uses.size(), 30u);
    for (const auto& [from, target] : uses) {
        EXPECT_TRUE(targets.count(target)) << from << " -> " << target;
    }
}

}  // namespace
}  // namespace quarnel::testing
