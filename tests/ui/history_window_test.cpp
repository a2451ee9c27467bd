// The window "Verlauf" on a desktop of the test's own: opened from the
// menu bar by real clicks, driven by the keyboard, its chart read by
// resting the pointer on it.
#include "ui/history_window.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/event_loop.h"
#include "core/ids.h"
#include "db/database_connection.h"
#include "platform/os.h"
#include "platform/toolkit.h"
#include "records/run_history.h"
#include "support/desktop.h"
#include "support/program.h"

namespace quarnel::testing {
namespace {

namespace p = platform;

constexpr std::int64_t kNow = 1715004180;  // 06.05.2024 14:03:00
constexpr std::int64_t kDay = 86400;

std::string History() {
    const RunRecord runs[] = {
        {kNow - 40 * kDay, 1, "Abfrage 0", RunOutcome::Ok, 9, 9, 10},  // older than a month
        {kNow - 6 * kDay, 1, "Abfrage 0", RunOutcome::Ok, 3, 1, 11},
        {kNow - 3 * kDay, 1, "Abfrage 0", RunOutcome::Failed, 0, 0, 12},
        {kNow - 2 * kDay, 1, "Abfrage 0", RunOutcome::Ok, 5, 2, 13},
        {kNow - 2 * kDay + 60, 2, "Lager", RunOutcome::Ok, 1, 0, 14},
        {kNow - kDay - 60, 1, "Abfrage 0", RunOutcome::Stopped, 0, 0, 15},
        {kNow - 3600, 1, "Abfrage 0", RunOutcome::Limit, 7, 0, 16},
    };
    std::string text = "kaputte Zeile\n";
    for (const RunRecord& run : runs) {
        text += FormatRunLine(run);
    }
    return text;
}

class HistoryWindowTest : public ProgramTest {
protected:
    void Launch() {
        p::SetTestLocalTime(kNow);
        WriteBytes("Quarnel.ini", SettingsText("QuarnelTest", {0}, "AskBeforeQuit = 0\r\n"));
        WriteBytes(kRunHistoryName, History());
        ASSERT_EQ(Start({}), StartOutcome::Run);
        ASSERT_TRUE(Connected());
        ASSERT_TRUE(PassUntil([] { return p::IsWindowExposed(p::kMainWindow); }));
    }
    static bool PassUntil(const std::function<bool()>& done) {
        return Eventually([&done] {
            RunEventLoopPass(20);
            return done();
        });
    }
    static std::vector<std::string> Column(int column) {
        std::vector<std::string> cells;
        for (int row = 0; row < p::ListRowCount(kHistoryTable); ++row) {
            cells.push_back(p::ListCell(kHistoryTable, row, column));
        }
        return cells;
    }
    static std::vector<int> Points() {
        return {p::ChartPointCount(kHistoryChart, 0), p::ChartPointCount(kHistoryChart, 1),
                p::ChartPointCount(kHistoryChart, 2)};
    }
    // A key typed on the keyboard; the selector with the focus takes it.
    static void Type(const std::string& key, int selector, int expected_state) {
        ASSERT_TRUE(TypeKey(key));
        ASSERT_TRUE(PassUntil([selector, expected_state] {
            return p::FocusedControl(p::kHistoryWindow) == selector &&
                   p::ControlState(selector) == expected_state;
        })) << key;
    }
};

TEST_F(HistoryWindowTest, OpensFromTheMenuShowsAQueryPerPeriodAndTellsAPoint) {
    if (!OnDesktop()) {
        RunOnDesktop();
        return;
    }
    Launch();
    ASSERT_TRUE(ClickAt(p::MenuTitleSpot(p::kMainWindow, "Programm")));
    ASSERT_TRUE(
        PassUntil([] { return p::MenuItemSpot(p::kMainWindow, kMenuHistory).window != 0; }));
    ASSERT_TRUE(ClickAt(p::MenuItemSpot(p::kMainWindow, kMenuHistory)));
    ASSERT_TRUE(PassUntil([] { return p::IsWindowExposed(p::kHistoryWindow); }));
    EXPECT_EQ(p::WindowTitle(p::kHistoryWindow), "Verlauf");

    // The query that ran last is chosen; a week of its runs, newest first,
    // the same runs in the chart: counts of the runs that got through, a
    // mark for the failed one.
    EXPECT_EQ(p::ItemCount(kHistoryQuerySelector), 2);
    EXPECT_EQ(p::ControlText(kHistoryQuerySelector), "Nr. 1: Abfrage 0");
    EXPECT_EQ(p::ItemText(kHistoryQuerySelector, 1), "Nr. 2: Lager");
    EXPECT_EQ(p::ControlText(kHistoryRangeSelector), "Letzte Woche");
    EXPECT_EQ(Column(0), (std::vector<std::string>{"06.05.2024 13:03:00", "05.05.2024 14:02:00",
                                                   "04.05.2024 14:03:00", "03.05.2024 14:03:00",
                                                   "30.04.2024 14:03:00"}));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"Zeilenlimit erreicht", "Abgebrochen", "OK",
                                                   "Fehlgeschlagen", "OK"}));
    EXPECT_EQ(Column(2), (std::vector<std::string>{"7", "0", "5", "0", "3"}));
    EXPECT_EQ(Column(3), (std::vector<std::string>{"0", "0", "2", "0", "1"}));
    EXPECT_EQ(Column(4), (std::vector<std::string>{"16", "15", "13", "12", "11"}));
    EXPECT_EQ(Points(), (std::vector<int>{3, 3, 1}));

    // The pointer resting on a point tells its values.
    ASSERT_TRUE(PointAt(p::ChartSpot(kHistoryChart, kNow - 2 * kDay, 5)));
    ASSERT_TRUE(PassUntil([] { return !p::ChartToolTip(kHistoryChart).empty(); }));
    EXPECT_EQ(p::ChartToolTip(kHistoryChart),
              "04.05.2024 14:03:00\nErgebnis: OK\nSichtbar: 5\nVersteckt: 2\nDauer: 13 ms");
    ASSERT_TRUE(PointAt(p::ChartSpot(kHistoryChart, kNow - 3 * kDay, 0)));
    ASSERT_TRUE(PassUntil(
        [] { return p::ChartToolTip(kHistoryChart).find("Fehlgeschlagen") != std::string::npos; }));

    // By the keyboard: the last day, then the other query over a month.
    ASSERT_EQ(p::FocusedControl(p::kHistoryWindow), kHistoryQuerySelector);
    Type("Tab", kHistoryRangeSelector, 1);
    Type("Up", kHistoryRangeSelector, 0);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"06.05.2024 13:03:00"}));
    EXPECT_EQ(Points(), (std::vector<int>{1, 1, 0}));
    Type("End", kHistoryRangeSelector, 2);
    EXPECT_EQ(Column(2).size(), 5u);
    Type("shift+Tab", kHistoryQuerySelector, 0);
    Type("Down", kHistoryQuerySelector, 1);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"04.05.2024 14:04:00"}));
    EXPECT_EQ(Points(), (std::vector<int>{1, 1, 0}));

    // Escape closes the window.
    ASSERT_TRUE(TypeKey("Escape"));
    ASSERT_TRUE(PassUntil([] { return !p::IsWindowOpen(p::kHistoryWindow); }));
    EXPECT_TRUE(p::IsWindowEnabled(p::kMainWindow));
}

// Keyboard and screen reader: every part of the window has a name.
TEST_F(HistoryWindowTest, ScreenReaderNamesTheChartAndTheTable) {
    Launch();
    OpenHistoryWindow();
    std::vector<std::pair<std::string, std::string>> read;
    for (const p::AccessibleNode& node : p::AccessibleTree(p::kHistoryWindow)) {
        if (!node.name.empty()) {
            read.emplace_back(node.role, node.name);
        }
    }
    // The selectors are read with their labels before them and their choice.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"frame", "Verlauf"},
        {"label", "Abfrage:"},
        {"combo box", "Nr. 1: Abfrage 0"},
        {"label", "Zeitraum:"},
        {"combo box", "Letzte Woche"},
        {"chart", "Diagramm der sichtbaren und versteckten Datensätze je Lauf"},
        {"tree", "Tabelle der Läufe"},
    };
    EXPECT_EQ(read, expected);
    p::SetFocus(kHistoryQuerySelector);
    std::vector<int> walked;
    for (int i = 0; i < 4; ++i) {
        p::SimulateKeyStroke(p::kHistoryWindow, p::kKeyTab);
        walked.push_back(p::FocusedControl(p::kHistoryWindow));
    }
    EXPECT_EQ(walked, (std::vector<int>{kHistoryRangeSelector, kHistoryChart, kHistoryTable,
                                        kHistoryQuerySelector}));
}

}  // namespace
}  // namespace quarnel::testing
