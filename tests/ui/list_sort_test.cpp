// How the two result lists sort their cells: numbers, dates in the date
// mask, empty cells and text in the user's collation, each way round, with
// the "#" column keeping every row's number.
#include "ui/list_sort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "db/result_file.h"
#include "db/result_set.h"
#include "platform/toolkit.h"
#include "support/program.h"
#include "support/workspace.h"
#include "ui/main_window.h"
#include "ui/result_list.h"

namespace quarnel::testing {
namespace {

namespace p = platform;
using Texts = std::vector<std::string>;

TEST(ListSortValueTest, TellsNumbersDatesInTheMaskEmptyCellsAndText) {
    using p::CellKind;
    struct Case {
        const char* cell;
        CellKind kind;
        long double number;
    };
    using namespace std::chrono;
    const auto day = [](int y, unsigned m, unsigned d) {
        return static_cast<long double>(
            sys_days{year{y} / month{m} / d}.time_since_epoch().count());
    };
    const Case cases[] = {
        {"", CellKind::Empty, 0},
        {"  ", CellKind::Empty, 0},
        {"42", CellKind::Number, 42},
        {"-2.5", CellKind::Number, -2.5L},
        {"+3", CellKind::Number, 3},
        {"0,5", CellKind::Number, 0.5L},
        {"-.25", CellKind::Number, -0.25L},
        {"1e3", CellKind::Number, 1000},
        {"2.5E-1", CellKind::Number, 0.25L},
        {" 7  ", CellKind::Number, 7},
        {"9007199254740993", CellKind::Number, 9007199254740993.0L},
        {"05.03.2010", CellKind::Date, day(2010, 3, 5)},
        {"5.3.2010", CellKind::Date, day(2010, 3, 5)},
        {"31.12.2999", CellKind::Date, day(2999, 12, 31)},
        {"01.01.1900", CellKind::Date, day(1900, 1, 1)},
        {"29.02.2024", CellKind::Date, day(2024, 2, 29)},
        {"1.000.000", CellKind::Text, 0},
        {"1,5,6", CellKind::Text, 0},
        {"0x1F", CellKind::Text, 0},
        {"1e", CellKind::Text, 0},
        {"-", CellKind::Text, 0},
        {"inf", CellKind::Text, 0},
        {"12 Stück", CellKind::Text, 0},
        {"29.02.2023", CellKind::Text, 0},
        {"05.03.10", CellKind::Text, 0},
        {"2010-03-05", CellKind::Text, 0},
        {"05-03-2010", CellKind::Text, 0},
        {"05.03.2010 12:00", CellKind::Text, 0},
        {"Müller", CellKind::Text, 0},
    };
    for (const Case& c : cases) {
        const p::CellSortValue value = ListSortValue(c.cell);
        EXPECT_EQ(value.kind, c.kind) << c.cell;
        if (c.kind != CellKind::Text) {
            EXPECT_EQ(value.number, c.number) << c.cell;
        }
    }
}

// The main window's result list under the collation of `locale`.
class SortedResultListTest : public Workspace {
protected:
    ResultSet results;
    explicit SortedResultListTest(const char* locale = "de_DE.UTF-8") : locale_(locale) {}
    void SetUp() override {
        // Read when the toolkit starts, as a user's session sets it.
        collation_.emplace("LC_ALL", locale_);
        Workspace::SetUp();
        EnsureToolkit();
        ResetProgramState(700, 400);
        ProgramSettings& s = Settings();
        s.MaxNumRows = 10000;
        s.FeedbackFromRowxOn = 1000;
        s.AutoColumnWidth = 0;
        s.Message_Resultgrid_Columns = {30, 60, 80, 80, 70};
        CreateMainWindow();
        p::ShowWindow(p::kMainWindow, p::ShowState::Normal);
        FillWith({
            {"10", "05.03.2010", "Zebra"},
            {"-2.5", "", "Äpfel"},
            {"", "1.12.2009", "apfel"},
            {"3", "31.12.2999", "Öl"},
            {"0,5", "2010-01-01", "Birne"},
            {"abc", "05.03.2010", ""},
            {"-10", "20.01.2010", "Apfel"},
            {"1e2", "01.01.1900", "ähnlich"},
        });
    }
    void TearDown() override {
        p::ReleaseToolkit();
        Workspace::TearDown();
        collation_.reset();
    }
    void FillWith(const std::vector<Texts>& rows) {
        results = ResultSet{};
        results.ColumnCount = 3;
        results.ResultColumnNames = {"Betrag", "Datum", "Name"};
        for (const Texts& cells : rows) {
            ResultRow& row = results.rows.emplace_back();
            row.key = cells[0];
            row.values.assign(cells.begin() + 1, cells.end());
        }
        FillResultList(results);
    }
    // The "#" column as the list shows it, top to bottom.
    static std::string Numbers() {
        std::string numbers;
        for (int place = 0; place < p::ListRowCount(kResultList); ++place) {
            numbers += p::ListCell(kResultList, p::ListRowAt(kResultList, place), 0);
        }
        return numbers;
    }
    static std::string ClickTitle(int column) {
        p::SimulateColumnTitleClick(kResultList, column);
        return Numbers();
    }

    const char* locale_;
    std::optional<EnvOverride> collation_;
};

TEST_F(SortedResultListTest, EachTitleSortsItsColumnAndTheNextClickReverses) {
    struct Case {
        int column;
        const char* ascending;
        const char* descending;
    };
    const Case cases[] = {
        // Empty first, numbers by value, then text.
        {1, "37254186", "68145273"},
        // Empty first, dates in the mask by day (equal days in the order
        // they came, either way round), then other text.
        {2, "28371645", "54167382"},
        // Empty first; umlauts sort with their letters.
        {3, "68372541", "14527386"},
        // "#" keeps each row's number: its order is the result's.
        {0, "12345678", "87654321"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClickTitle(c.column), c.ascending) << c.column;
        EXPECT_EQ(ClickTitle(c.column), c.descending) << c.column;
    }
    // The rows themselves stay as the result gave them.
    EXPECT_EQ(p::ListCell(kResultList, 1, 3), "Äpfel");
    EXPECT_EQ(p::ListCell(kResultList, 1, 0), "2");
}

TEST_F(SortedResultListTest, ANewResultWithTheSameColumnsIsSortedTooAndOtherColumnsAreNot) {
    ClickTitle(1);
    FillWith({{"5", "", "a"}, {"-1", "", "b"}, {"2", "", "c"}});
    EXPECT_EQ(Numbers(), "231");
    EXPECT_EQ(p::ListSortColumn(kResultList), 1);
    results.ResultColumnNames = {"Wert", "Datum", "Name"};
    FillResultList(results);
    EXPECT_EQ(Numbers(), "123");
    EXPECT_EQ(p::ListSortColumn(kResultList), -1);
}

// The name column under other users' collations.
class CollationTest : public SortedResultListTest,
                      public ::testing::WithParamInterface<std::pair<const char*, const char*>> {
protected:
    CollationTest() : SortedResultListTest(GetParam().first) {}
};

TEST_P(CollationTest, NamesFollowTheUsersCollation) {
    EXPECT_EQ(ClickTitle(3), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Locales, CollationTest,
                         ::testing::Values(std::pair{"sv_SE.UTF-8", "63751824"},
                                           std::pair{"C", "67513248"}));

}  // namespace
}  // namespace quarnel::testing
