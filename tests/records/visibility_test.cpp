/*
 * Checks when result rows are hidden. DecideRowVisible is tested on single rows built from marks
 * at a fixed time, and DisplayCount on lists of rows. Whole runs of a stored query over a small
 * SQLite table are also tested: their marks are saved with SaveRecordProperties and must hold on
 * later runs. The run tests share the fixture's results between Run, Visible and Mark, so a Mark
 * and a save act on the rows of the last Run.
 */
#include "records/visibility.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app_state.h"
#include "db/result_fixture.h"
#include "platform/os.h"
#include "records/property_store.h"

namespace quarnel::testing {
namespace {

// Seconds in a day; date values count seconds, so the day after midnight D begins at D + kDay.
constexpr std::int64_t kDay = 86400;

// Marks default to a row that nothing hides. computed starts at 1 against a checksum of 0, so a
// case that only sets if_changed counts as changed.
struct Marks {
    int deleted = 0;
    int inactive = 0;
    std::int32_t till = UnlimitedVisibleTill;
    std::int32_t hidden = 0;
    int if_changed = 0;
    std::int32_t checksum = 0;
    std::int32_t computed = 1;
};

ResultRow RowWith(const Marks& m) {
    ResultRow row;
    row.Deleted = static_cast<std::uint8_t>(m.deleted);
    row.NoNotification = static_cast<std::uint8_t>(m.inactive);
    row.VisibleTill = m.till;
    row.HiddenTill = m.hidden;
    row.IfChanged = static_cast<std::uint8_t>(m.if_changed);
    row.Checksum = m.checksum;
    row.ComputedChecksum = m.computed;
    return row;
}

// Each case combines marks whose rules disagree. As the cases show, a snooze still ahead hides the
// row over everything, and deletion hides it next. An inactive row then shows even when it is past
// its date or unchanged. Only after that does a passed date, or an unchanged checksum under
// if_changed, hide it.
TEST(VisibilityTest, FirstMatchingRuleDecides) {
    // Noon, so that the same day's midnight is behind and a snooze one second later is still
    // ahead.
    const std::int64_t now = MakeDateValue(2020, 6, 10, 12, 0, 0);
    const std::int32_t yesterday = MakeDateValue(2020, 6, 9, 0, 0, 0);
    const std::int32_t today = MakeDateValue(2020, 6, 10, 0, 0, 0);
    const std::int32_t today_picked = MakeDateValue(2020, 6, 10, 23, 59, 59);
    const std::int32_t tomorrow = MakeDateValue(2020, 6, 11, 0, 0, 0);
    const struct {
        const char* what;
        Marks marks;
        bool visible;
    } cases[] = {
        {"nothing set", {}, true},
        {"deleted", {.deleted = 1}, false},
        {"deleted and inactive", {.deleted = 1, .inactive = 1}, false},
        {"inactive and past its date", {.inactive = 1, .till = yesterday}, true},
        {"inactive and unchanged", {.inactive = 1, .if_changed = 1, .computed = 0}, true},
        {"past its date", {.till = yesterday}, false},
        {"till today, stored", {.till = today}, true},
        {"till today, picked", {.till = today_picked}, true},
        {"non-date", {.till = -1}, false},
        {"empty date", {.till = 0}, false},
        {"unchanged", {.if_changed = 1, .checksum = 7, .computed = 7}, false},
        {"unchanged, all values empty", {.if_changed = 1, .checksum = 0, .computed = 0}, false},
        {"changed", {.if_changed = 1, .checksum = 7, .computed = 8}, true},
        {"same checksum without the flag", {.checksum = 7, .computed = 7}, true},
        {"snoozed", {.hidden = tomorrow}, false},
        {"snoozed one second more", {.hidden = static_cast<std::int32_t>(now) + 1}, false},
        {"deleted and snoozed", {.deleted = 1, .hidden = tomorrow}, false},
        {"inactive and snoozed", {.inactive = 1, .hidden = tomorrow}, false},
        {"snoozed and changed",
         {.hidden = tomorrow, .if_changed = 1, .checksum = 7, .computed = 8},
         false},
        {"snooze date reached", {.hidden = today}, true},
        {"snooze date reached, past its date", {.till = yesterday, .hidden = today}, false},
        {"snooze date reached, unchanged",
         {.hidden = today, .if_changed = 1, .checksum = 7, .computed = 7},
         false},
        {"non-date snooze", {.hidden = -1}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecideRowVisible(RowWith(c.marks), now), c.visible);
    }
}

// "Visible till" holds through its whole day and ends at the next midnight;
// the unlimited value never ends, before or after 2038.
TEST(VisibilityTest, VisibleTillHoldsThroughItsDay) {
    const std::int32_t day = MakeDateValue(2020, 6, 10, 0, 0, 0);
    const ResultRow stored = RowWith({.till = day});
    // The last second of the day, as a picked date is stored, must act like the bare date.
    const ResultRow picked = RowWith({.till = day + static_cast<std::int32_t>(kDay) - 1});
    for (const ResultRow& row : {stored, picked}) {
        EXPECT_TRUE(DecideRowVisible(row, day));
        EXPECT_TRUE(DecideRowVisible(row, day + kDay - 1));
        EXPECT_FALSE(DecideRowVisible(row, day + kDay));
        // 2^40 seconds lies past any int32 date; the row must still count as past.
        EXPECT_FALSE(DecideRowVisible(row, std::int64_t{1} << 40));
    }
    // UnlimitedVisibleTill must never pass, even 400 days beyond its own value.
    const ResultRow unlimited = RowWith({});
    EXPECT_TRUE(DecideRowVisible(unlimited, UnlimitedVisibleTill + 1));
    EXPECT_TRUE(DecideRowVisible(unlimited, UnlimitedVisibleTill + 400 * kDay));
    EXPECT_TRUE(DecideRowVisible(unlimited, std::int64_t{1} << 40));
    // Before 1970 the day still rounds down.
    EXPECT_TRUE(DecideRowVisible(RowWith({.till = -1}), -1));
    EXPECT_FALSE(DecideRowVisible(RowWith({.till = -1}), 0));
}

// From the cases: without show_hidden, only rows that are Visible and not inactive count; with
// show_hidden the hidden rows count as well, the inactive one included.
TEST(VisibilityTest, DisplayCount) {
    const auto rows = [](std::vector<std::pair<int, int>> visible_inactive) {
        std::vector<ResultRow> rows;
        for (auto [visible, inactive] : visible_inactive) {
            ResultRow row = RowWith({.inactive = inactive});
            row.Visible = visible;
            rows.push_back(row);
        }
        return rows;
    };
    const struct {
        const char* what;
        std::vector<ResultRow> rows;
        bool show_hidden;
        int count;
    } cases[] = {
        {"no rows", {}, false, 0},
        {"no rows, hidden shown", {}, true, 0},
        {"active and inactive visible", rows({{1, 0}, {1, 1}, {0, 0}}), false, 2},
        {"only inactive visible", rows({{1, 1}, {1, 1}, {0, 0}}), false, 0},
        {"all hidden", rows({{0, 0}, {0, 1}}), false, 0},
        {"all hidden, hidden shown", rows({{0, 0}, {0, 1}}), true, 2},
        {"hidden inactive rows do not count", rows({{1, 0}, {0, 1}}), false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DisplayCount(c.rows, c.show_hidden), c.count);
    }
}

class VisibilityRunTest : public ResultFileFixture {
protected:
    void TearDown() override {
        // Clears SetTestLocalTime so that the fixed clock does not reach the next test.
        platform::ResetClock();
        ResultFileFixture::TearDown();
    }
    // A stored-query run: the rows of the database, then their properties.
    int Run() {
        EXPECT_EQ(Write("SELECT k, a, b FROM t ORDER BY k"), 3);
        EXPECT_EQ(Read(), 3);
        results = LoadRecordProperties(std::move(results));
        return DisplayCount(results.rows, App().ShowHiddenRecords != 0);
    }
    std::vector<int> Visible() const {
        std::vector<int> visible;
        for (const ResultRow& row : results.rows) {
            visible.push_back(row.Visible);
        }
        return visible;
    }
    // PropertiesChanged is set on every call, so the no-op change near the end of
    // MarksHoldOnLaterRuns still flags its row for the save.
    void Mark(std::size_t index, void (*change)(ResultRow&)) {
        change(results.rows.at(index));
        results.rows.at(index).PropertiesChanged = 1;
    }
};

// The rows of a database, marked and saved, then run again: what each mark
// hides, and for how long.
TEST_F(VisibilityRunTest, MarksHoldOnLaterRuns) {
    Connect(
        "CREATE TABLE t(k TEXT, a TEXT, b TEXT);"
        "INSERT INTO t VALUES ('1', 'x', 'y'), ('2', 'x', NULL), ('3', '', '');");
    platform::SetTestLocalTime(MakeDateValue(2020, 6, 10, 9, 0, 0));
    EXPECT_EQ(Run(), 3);
    EXPECT_EQ(Visible(), (std::vector<int>{1, 1, 1}));

    // Rows 0 and 2 hide until a value changes; row 1 shows through the end of the next day.
    Mark(0, [](ResultRow& row) { row.IfChanged = 1; });
    Mark(1, [](ResultRow& row) { row.VisibleTill = MakeDateValue(2020, 6, 11, 23, 59, 59); });
    Mark(2, [](ResultRow& row) { row.IfChanged = 1; });
    ASSERT_TRUE(SaveRecordProperties(results.rows));
    // Only row 1 remains, because the saved checksums of rows 0 and 2 match their values.
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Visible(), (std::vector<int>{0, 1, 0}));

    // Hidden rows open the window only when hidden ones are asked for.
    platform::SetTestLocalTime(MakeDateValue(2020, 6, 12, 0, 0, 0));
    // The midnight after row 1's last day, so its date has passed too.
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Visible(), (std::vector<int>{0, 0, 0}));
    // Hidden rows count only while this is 1; it is set back so that later runs count as before.
    SetShowHiddenRecords(1);
    EXPECT_EQ(Run(), 3);
    SetShowHiddenRecords(0);

    // A changed non-key value shows the row on every run, until it is saved again.
    ASSERT_EQ(Shell("sqlite3 test.db \"UPDATE t SET b = 'z' WHERE k = '1'\""), 0);
    EXPECT_EQ(Run(), 1);
    // Still shown on a second run: a run alone does not store the new checksum.
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Visible(), (std::vector<int>{1, 0, 0}));
    Mark(0, [](ResultRow&) {});
    ASSERT_TRUE(SaveRecordProperties(results.rows));
    EXPECT_EQ(Run(), 0);
}

}  // namespace
}  // namespace quarnel::testing
