#include "records/run_history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/other_user.h"
#include "support/workspace.h"

namespace quarnel::testing {
namespace {

namespace fs = std::filesystem;

class RunHistoryTest : public Workspace {};

// 2024-05-06 14:03:00, local wall clock counted as UTC.
constexpr std::int64_t kMay6 = 1715004180;

RunRecord SomeRun(std::int64_t duration, int query = 1, RunOutcome outcome = RunOutcome::Ok) {
    return RunRecord{kMay6 + duration, query, "Offene Posten", outcome, 3, 1, duration};
}

std::string Lines(int first, int count) {
    std::string text;
    for (int i = first; i < first + count; ++i) {
        text += FormatRunLine(SomeRun(i));
    }
    return text;
}

TEST_F(RunHistoryTest, LinesReadBackAsWritten) {
    const std::string umlauts(kRunDescriptionLimit - 1, 'x');
    struct Case {
        std::string description;
        std::string read_back;
    };
    const Case cases[] = {
        {"Offene Posten", "Offene Posten"},
        {"", ""},
        {"Kunde \"A\", Lager", "Kunde \"A\", Lager"},
        {"zwei\r\nZeilen", "zwei  Zeilen"},
        // Cut between characters: the "ü" that no longer fits goes whole.
        {umlauts + "ü", umlauts},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        const RunRecord written{kMay6, 10, c.description, RunOutcome::Limit, 12, 0, 4711};
        const std::string line = FormatRunLine(written);
        ASSERT_EQ(line.back(), '\n');
        RunRecord read;
        ASSERT_TRUE(ParseRunLine(line.substr(0, line.size() - 1), read)) << line;
        EXPECT_EQ(read.time, written.time);
        EXPECT_EQ(read.query, 10);
        EXPECT_EQ(read.description, c.read_back);
        EXPECT_EQ(read.outcome, RunOutcome::Limit);
        EXPECT_EQ(read.visible, 12);
        EXPECT_EQ(read.hidden, 0);
        EXPECT_EQ(read.duration_ms, 4711);
    }
    EXPECT_EQ(FormatRunLine(SomeRun(0)), "2024-05-06T14:03:00,1,\"Offene Posten\",ok,3,1,0\n");
    EXPECT_EQ(FormatRunLine({0, 2, "a", RunOutcome::Failed, 0, 0, 5}),
              "1970-01-01T00:00:00,2,\"a\",failed,0,0,5\n");
}

TEST_F(RunHistoryTest, DamagedTextIsReadAsFarAsItIsSound) {
    const std::string good = FormatRunLine(SomeRun(1));
    const std::string other = FormatRunLine(SomeRun(2, 4, RunOutcome::Stopped));
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::int64_t> durations;  // of the records read
    };
    const Case cases[] = {
        {"sound", good + other, {1, 2}},
        {"empty", "", {}},
        {"garbage between", good + std::string("\0\xff\x01 Müll\n\n", 11) + other, {1, 2}},
        {"last line without its end", good + other.substr(0, other.size() - 3), {1}},
        {"line cut and continued", good.substr(0, 20) + other, {}},
        {"windows line ends", good.substr(0, good.size() - 1) + "\r\n", {1}},
        {"unquoted description", "2024-05-06T14:03:00,1,Posten,ok,3,1,9\n", {9}},
        {"quote left open", "2024-05-06T14:03:00,1,\"Posten,ok,3,1,9\n" + good, {1}},
        {"text after the quote", "2024-05-06T14:03:00,1,\"P\"x,ok,3,1,9\n", {}},
        {"no calendar day", "2024-02-30T14:03:00,1,\"P\",ok,3,1,9\n", {}},
        {"no time of day", "2024-05-06T24:00:00,1,\"P\",ok,3,1,9\n", {}},
        {"query 0", "2024-05-06T14:03:00,0,\"P\",ok,3,1,9\n", {}},
        {"query 11", "2024-05-06T14:03:00,11,\"P\",ok,3,1,9\n", {}},
        {"unknown outcome", "2024-05-06T14:03:00,1,\"P\",gut,3,1,9\n", {}},
        {"negative count", "2024-05-06T14:03:00,1,\"P\",ok,-3,1,9\n", {}},
        {"count out of range", "2024-05-06T14:03:00,1,\"P\",ok,99999999999999999999,1,9\n", {}},
        {"field missing", "2024-05-06T14:03:00,1,\"P\",ok,3,9\n", {}},
        {"field too many", "2024-05-06T14:03:00,1,\"P\",ok,3,1,9,9\n", {}},
        {"overlong line",
         "2024-05-06T14:03:00,1,\"" + std::string(kRunLineLimit, 'P') + "\",ok,3,1,9\n" + good,
         {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int64_t> durations;
        for (const RunRecord& record : ParseRunHistory(c.text)) {
            durations.push_back(record.duration_ms);
        }
        EXPECT_EQ(durations, c.durations);
    }
    // A text that starts inside a line skips that part.
    const auto tail = ParseRunHistory(good.substr(5) + other, false);
    ASSERT_EQ(tail.size(), 1u);
    EXPECT_EQ(tail[0].query, 4);
    EXPECT_EQ(tail[0].outcome, RunOutcome::Stopped);
}

// Once the file has grown past the newest lines and their slack, a run cuts
// it back to exactly the newest lines, its own included: nothing else goes,
// and nothing of theirs changes.
TEST_F(RunHistoryTest, GrownFileIsCutToTheNewestLines) {
    const int limit = static_cast<int>(kRunHistoryLines);
    const int slack = static_cast<int>(kRunHistorySlack);
    WriteBytes(kRunHistoryName, Lines(0, limit + slack - 1));
    ASSERT_TRUE(AppendRunRecord(SomeRun(limit + slack - 1)));
    EXPECT_EQ(ReadBytes(kRunHistoryName), Lines(0, limit + slack)) << "cut before its time";

    ASSERT_TRUE(AppendRunRecord(SomeRun(limit + slack)));
    const std::string cut = ReadBytes(kRunHistoryName);
    EXPECT_EQ(cut, Lines(slack + 1, limit));
    EXPECT_EQ(ReadRunHistory().size(), kRunHistoryLines);
    EXPECT_EQ(ReadRunHistory().back().duration_ms, limit + slack);

    // Later runs of the same process count on from there.
    for (int i = 1; i <= slack; ++i) {
        ASSERT_TRUE(AppendRunRecord(SomeRun(limit + slack + i)));
    }
    EXPECT_EQ(ReadBytes(kRunHistoryName), Lines(slack + 1, limit + slack));
    ASSERT_TRUE(AppendRunRecord(SomeRun(limit + 2 * slack + 1)));
    EXPECT_EQ(ReadBytes(kRunHistoryName), Lines(2 * slack + 2, limit));
}

// A crash mid-line, and a file grown to a gigabyte of garbage: the sound
// lines are read, the next run's line stands on its own, and the file is
// cut back to its newest lines instead of being given up.
TEST_F(RunHistoryTest, DamagedFileIsReadAndCutNotLost) {
    const std::string good = FormatRunLine(SomeRun(1));
    WriteBytes(kRunHistoryName, good + good.substr(0, 25));
    ASSERT_TRUE(AppendRunRecord(SomeRun(2)));
    EXPECT_EQ(ReadBytes(kRunHistoryName),
              good + good.substr(0, 25) + "\n" + FormatRunLine(SomeRun(2)));
    ASSERT_EQ(ReadRunHistory().size(), 2u);

    fs::remove(kRunHistoryName);
    constexpr std::uintmax_t kGigabyte = std::uintmax_t{1} << 30;
    WriteBytes(kRunHistoryName, "");
    fs::resize_file(kRunHistoryName, kGigabyte);  // zeros without a line end, on disk sparse
    {
        std::FILE* file = std::fopen(kRunHistoryName, "ab");
        ASSERT_NE(file, nullptr);
        const std::string lines = "\n" + Lines(10, 3);
        std::fwrite(lines.data(), 1, lines.size(), file);
        std::fclose(file);
    }
    const auto read = ReadRunHistory();
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read.front().duration_ms, 10);

    ASSERT_TRUE(AppendRunRecord(SomeRun(13)));
    EXPECT_EQ(ReadBytes(kRunHistoryName), Lines(10, 4));
}

// A link that someone else planted at the file's name in a folder others
// can write would turn the program's lines onto a file of their choosing.
TEST_F(RunHistoryTest, LinkPlantedAtTheNameIsNotFollowed) {
    OtherUser other;
    RequireOtherUser(other);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    fs::permissions(dir, fs::perms::others_exec, fs::perm_options::add);
    // A folder the other user's group may write: the kernel's protected
    // links do not guard it, only the program does.
    const fs::path shared = dir / "shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::owner_all | fs::perms::group_all);
    ASSERT_EQ(Shell("chgrp " + std::to_string(other.gid()) + " '" + shared.string() + "'"), 0);
    const fs::path victim = dir / "profile";
    WriteBytes(victim, "original");
    fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);
    const fs::path name = shared / kRunHistoryName;
    ASSERT_EQ(other.Run("ln -s '" + victim.string() + "' '" + name.string() + "'"), 0);

    EXPECT_FALSE(AppendRunRecord(SomeRun(1), name.string()));
    EXPECT_FALSE(TrimRunHistory(name.string()));
    EXPECT_EQ(ReadBytes(victim), "original");
    EXPECT_TRUE(ReadRunHistory(name.string()).empty());

    // The user's own link is followed as for every file of the program.
    fs::remove(name);
    fs::create_symlink(victim, name);
    ASSERT_TRUE(AppendRunRecord(SomeRun(1), name.string()));
    EXPECT_EQ(ReadBytes(victim), "original\n" + FormatRunLine(SomeRun(1)));
    EXPECT_TRUE(fs::is_symlink(name));
}

}  // namespace
}  // namespace quarnel::testing
