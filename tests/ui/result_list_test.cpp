/*
 * Exercises the result list that FillResultList builds in the main window from a ResultSet, along
 * with ClearResultList and GetFieldQueryText. Before each test the fixture resets program state,
 * sets the values the list reads (row limit, feedback step, column widths) and opens the main
 * window. MakeResults then builds the rows each test fills in. Every check goes through the
 * platform layer's list, status-line and control queries, so it sees what the window shows.
 */
#include "ui/result_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/settings.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "core/status_line.h"
#include "db/result_file.h"
#include "db/result_set.h"
#include "platform/toolkit.h"
#include "support/program.h"
#include "support/workspace.h"
#include "ui/main_window.h"

namespace quarnel::testing {
namespace {

namespace p = platform;

using Texts = std::vector<std::string>;

class ResultListTest : public Workspace {
protected:
    void SetUp() override {
        Workspace::SetUp();
        EnsureToolkit();
        ResetProgramState(500, 300);
        // A limit of 10000 keeps the limited-result note away from every fill here except the
        // limit cases. Feedback every 100 rows is what the stop tests and the clear test's
        // progress points depend on.
        ProgramSettings& s = Settings();
        s.MaxNumRows = 10000;
        s.FeedbackFromRowxOn = 100;
        // With automatic width off, each list column after the number column takes its width from
        // this stored list, at the same index.
        s.AutoColumnWidth = 0;
        s.Message_Resultgrid_Columns = {30, 40, 50, 60, 70};
        CreateMainWindow();
        p::ShowWindow(p::kMainWindow, p::ShowState::Normal);
    }
    void TearDown() override {
        p::ReleaseToolkit();
        Workspace::TearDown();
    }
    // A result set of `rows` rows: key "k<row>", then "v<row>.<column>".
    void MakeResults(int rows, int columns) {
        // The whole set is reassigned, so a case loop that calls this again starts with no rows or
        // column names from the previous case.
        results = ResultSet{};
        results.ColumnCount = columns;
        for (int column = 0; column < columns; ++column) {
            results.ResultColumnNames.push_back("Spalte " + std::to_string(column + 1));
        }
        for (int row = 0; row < rows; ++row) {
            ResultRow& added = results.rows.emplace_back();
            added.key = "k" + std::to_string(row);
            // Column 0 is the key, so a row holds columns - 1 values starting at column 1. With 7
            // columns a row has its key and six values.
            for (int column = 1; column < columns; ++column) {
                added.values.push_back("v" + std::to_string(row) + "." + std::to_string(column));
            }
        }
    }
    static Texts ListRow(int row) {
        Texts cells;
        // Reads as many cells as the list reports columns, so the number column comes first.
        for (int column = 0; column < p::ListColumnCount(kResultList); ++column) {
            cells.push_back(p::ListCell(kResultList, row, column));
        }
        return cells;
    }
    static std::string Status(int field) { return p::StatusText(p::kMainWindow, field); }

    ResultSet results;
};

TEST_F(ResultListTest, ShowsNumberColumnStoredWidthsAndShadedRows) {
    MakeResults(3, 7);
    FillResultList(results);
    // One leading number column plus the seven result columns gives 8.
    ASSERT_EQ(p::ListColumnCount(kResultList), 8);
    EXPECT_EQ(p::ListColumnTitle(kResultList, 0), "#");
    EXPECT_EQ(p::ListColumnTitle(kResultList, 1), "Spalte 1");
    EXPECT_EQ(p::ListColumnTitle(kResultList, 7), "Spalte 7");
    // Stored width 0 is the message window's status column: the key column
    // takes width 1.
    const int widths[] = {20, 40, 50, 60, 70, 100, 100, 100};
    for (int column = 0; column < 8; ++column) {
        EXPECT_EQ(p::ListColumnWidth(kResultList, column), widths[column]) << column;
    }
    ASSERT_EQ(p::ListRowCount(kResultList), 3);
    // Row numbers in column 0 are one-based: list row 0 shows "1" and row 2 shows "3".
    EXPECT_EQ(ListRow(0), (Texts{"1", "k0", "v0.1", "v0.2", "v0.3", "v0.4", "v0.5", "v0.6"}));
    EXPECT_EQ(ListRow(2)[0], "3");
    EXPECT_EQ(ListRow(2)[1], "k2");
    // Shading alternates, starting with the first row; the unshaded row reports -1.
    EXPECT_EQ(p::ListRowColor(kResultList, 0), 0xEEEEEE);
    EXPECT_EQ(p::ListRowColor(kResultList, 1), -1);
    EXPECT_EQ(p::ListRowColor(kResultList, 2), 0xEEEEEE);
    // Status texts carry a leading space, and the progress field is left as a single space once
    // the fill is done.
    EXPECT_EQ(Status(kStatusMessage), " 3 Zeilen angezeigt");
    EXPECT_EQ(Status(kStatusProgress), " ");
}

TEST_F(ResultListTest, AutomaticWidthsFitTheWidestEntry) {
    Settings().AutoColumnWidth = 1;
    MakeResults(2, 2);
    // Eighty characters in the first value column of the second row must widen list column 2 past
    // 200, while the number column still gets a positive width.
    results.rows[1].values[0] = std::string(80, 'W');
    FillResultList(results);
    EXPECT_GT(p::ListColumnWidth(kResultList, 2), 200);
    EXPECT_GT(p::ListColumnWidth(kResultList, 0), 0);
}

TEST_F(ResultListTest, FinalStatusTellsALimitedResult) {
    struct Case {
        int rows;
        int limit;
        const char* status;
    };
    // A result exactly as long as the limit gets the note that more records may exist; one row
    // fewer, or none, gets the plain count.
    const Case cases[] = {
        {5, 5,
         " 5 Zeilen angezeigt. Zeilenanzahl ist limitiert, ggf. sind mehr Datensätze "
         "vorhanden!"},
        {4, 5, " 4 Zeilen angezeigt"},
        {0, 5, " 0 Zeilen angezeigt"},
    };
    // The cases run in order on one list, so each fill must replace whatever the previous case
    // left.
    for (const Case& c : cases) {
        Settings().MaxNumRows = c.limit;
        MakeResults(c.rows, 2);
        FillResultList(results);
        EXPECT_EQ(Status(kStatusMessage), c.status);
        EXPECT_EQ(p::ListRowCount(kResultList), c.rows);
    }
    // An empty result leaves no columns of the one before.
    EXPECT_EQ(p::ListColumnCount(kResultList), 0);
}

TEST_F(ResultListTest, StopClickDuringTheFillKeepsTheRowsShownSoFar) {
    // A click that comes at a progress point counts as well as one between.
    for (const int rows_at_click : {500, 601}) {
        MakeResults(1000, 2);
        // The click is made once the fill reaches rows_at_click rows, and the list must then hold
        // exactly that many.
        p::SimulateDuringListFill(kResultList, rows_at_click,
                                  [] { p::SimulateClick(kStopButton); });
        FillResultList(results);
        EXPECT_EQ(p::ListRowCount(kResultList), rows_at_click);
        EXPECT_EQ(Status(kStatusMessage), " " + std::to_string(rows_at_click) +
                                              " Zeilen angezeigt (Einlesen wurde manuell "
                                              "abgebrochen)");
        EXPECT_EQ(Status(kStatusProgress), " ");
        // After the stop the buttons are back at idle: run enabled, stop disabled.
        EXPECT_TRUE(p::IsControlEnabled(kRunFieldButton));
        EXPECT_FALSE(p::IsControlEnabled(kStopButton));
    }
}

TEST_F(ResultListTest, ClickOnTheDisabledStopButtonIsNoStop) {
    // Below the feedback row the stop button stays disabled.
    MakeResults(50, 2);
    p::SimulateDuringListFill(kResultList, 10, [] { p::SimulateClick(kStopButton); });
    FillResultList(results);
    // All 50 rows arrive, and the message carries no stop note.
    EXPECT_EQ(p::ListRowCount(kResultList), 50);
    EXPECT_EQ(Status(kStatusMessage), " 50 Zeilen angezeigt");
}

TEST_F(ResultListTest, ClearsInOneStepOrRowByRow) {
    struct Case {
        int own_clear;
        const char* progress;
    };
    // 250 rows: the last of the progress points 0, 100 and 200 shows 80%.
    for (const Case& c : {Case{0, " "}, Case{1, "80% "}}) {
        // Setting 0 clears in one step and leaves the progress field blank. Setting 1 removes row
        // by row and reports progress as it goes.
        Settings().UseOwnClearList = c.own_clear;
        MakeResults(250, 3);
        FillResultList(results);
        ASSERT_EQ(p::ListRowCount(kResultList), 250);
        // Either way the list must end with no rows and no columns, stay enabled and keep the
        // clearing message standing.
        ClearResultList(p::kMainWindow, kResultList);
        EXPECT_EQ(p::ListRowCount(kResultList), 0);
        EXPECT_EQ(p::ListColumnCount(kResultList), 0);
        EXPECT_TRUE(p::IsControlEnabled(kResultList));
        EXPECT_EQ(Status(kStatusMessage), " Bereinige Liste");
        EXPECT_EQ(Status(kStatusProgress), c.progress);
    }
}

TEST_F(ResultListTest, ClearingAnEmptyListChangesNothing) {
    SetStatusLine(p::kMainWindow, kStatusMessage, "vorher");
    // Nothing is cleared and the status line is not rewritten, so the earlier message remains,
    // shown with the space SetStatusLine puts in front.
    ClearResultList(p::kMainWindow, kResultList);
    // The column the window was made with stays.
    EXPECT_EQ(p::ListColumnCount(kResultList), 1);
    EXPECT_EQ(Status(kStatusMessage), " vorher");
}

TEST_F(ResultListTest, FieldQueryTextIsTheSelectionOrTheWholeUntrimmedText) {
    p::SetControlText(kQueryField, "  select 1 \nselect 2\n");
    // Without a selection the whole text comes back, leading spaces and line breaks included.
    EXPECT_EQ(GetFieldQueryText(), "  select 1 \nselect 2\n");
    // The first line, with its two leading spaces, trailing space and line break, is 12 characters
    // long. So 12 to 20 covers exactly "select 2", and 0 to 12 returns the first line untrimmed.
    p::SetSelection(kQueryField, 12, 20);
    EXPECT_EQ(GetFieldQueryText(), "select 2");
    p::SetSelection(kQueryField, 0, 12);
    EXPECT_EQ(GetFieldQueryText(), "  select 1 \n");
}

}  // namespace
}  // namespace quarnel::testing
