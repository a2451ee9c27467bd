/*
 * Tests the message window that lists a query run's rows and lets the user edit each record's
 * properties before saving them. The fixture fixes settings, the clock and the main window. The
 * helper Run builds a result set in g_run, and FillMessageList(TakeRun()) hands it to the open
 * window, so a test calls Run, then OpenMessageWindow, then fills. Select and Edit set the list
 * states by hand and then call the handlers the event loop would call. Checks read list cells,
 * colours, status fields, stored settings, fake dialog requests and the property store file
 * written on OK.
 */
#include "ui/message_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/event_loop.h"
#include "config/settings.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "db/result_set.h"
#include "platform/os.h"
#include "platform/toolkit.h"
#include "records/property_store.h"
#include "support/program.h"
#include "support/workspace.h"
#include "ui/date_dialog.h"
#include "ui/main_window.h"
#include "ui/result_list.h"

namespace quarnel::testing {
namespace {

namespace p = platform;

using Texts = std::vector<std::string>;

// Colour the tests expect on every other row of both lists, starting at row 0; unshaded rows
// report -1.
constexpr std::int32_t kShaded = 0xEEEEEE;
// Colour the tests expect on a hidden row once "Alles zeigen" lists it.
constexpr std::int32_t kHidden = 0xFFCCCC;

// One row of a run: key, other values, the properties the run decided.
struct ListedRow {
    // Goes into the key column, the first of the run's column names.
    std::string key;
    // Values for the columns after the key, in order; fewer values than columns leave the rest
    // empty in the saved record.
    Texts values;
    // Defaults make a plain row that is listed with no status letter. The fields are filled by
    // position in the brace lists below, so their order must stay key, values, visible, deleted,
    // inactive, till, if_changed.
    int visible = 1;
    // The tests pair deleted 1 with visible 0 for rows that are hidden and marked "G".
    std::uint8_t deleted = 0;
    std::uint8_t inactive = 0;
    // A later day here gives the status letter "S".
    std::int32_t till = UnlimitedVisibleTill;
    // Set to 1, it gives the status letter "V".
    std::uint8_t if_changed = 0;
};

// The rows of the last run that Run made, until a list takes them.
ResultSet g_run;

// Leaves g_run empty. A second FillMessageList(TakeRun()) therefore passes an empty set, and the
// show-all tests rely on the window listing the rows it kept from the last run that showed rows.
ResultSet TakeRun() {
    return std::exchange(g_run, ResultSet{});
}

// Each test gets a fresh workspace and toolkit, and the fake dialog recorder in dialogs collects
// every message box instead of showing it.
class MessageWindowTest : public Workspace {
protected:
    void SetUp() override {
        Workspace::SetUp();
        EnsureToolkit();
        // Installed before any window opens, so any box shown during a test lands in
        // dialogs.requests.
        dialogs.Install();
        // Clears program state left over from earlier tests before the settings below are applied.
        ResetProgramState(400, 250);
        ProgramSettings& s = Settings();
        s.Message_X = 40;
        s.Message_Y = 50;
        s.Message_Width = 765;
        s.Message_Height = 270;
        // Width k is for column k of the list, the status column included. With titles St., Nr,
        // Name and Ort, the widths are 30, 40, 50 and 60, and 70 is never used by a four-column
        // list.
        s.Message_Resultgrid_Columns = {30, 40, 50, 60, 70};
        // With automatic sizing off, widths the user drags are read back on close.
        // ColumnWidthsAreReadBackOnlyWithoutAutomaticSizing covers the other case.
        s.AutoColumnWidth = 0;
        // Both limits are far above the row counts of most tests, so no limit notice or progress
        // text shows unless a test lowers them.
        s.MaxNumRows = 10000;
        s.FeedbackFromRowxOn = 1000;
        s.UsePlugin = 0;
        for (int slot = 0; slot < QuerySlotCount; ++slot) {
            // Slot n shows "Meldung n+1", so the window text tells which query slot was chosen.
            s.queries[slot].Messagestring = "Meldung " + std::to_string(slot + 1);
        }
        // Fixes "today" at 10.05.2024, 12:00. The date dialog cases expect the end of that day.
        p::SetTestLocalTime(MakeDateValue(2024, 5, 10, 12, 0, 0));
        CreateMainWindow();
        // The main window must be shown so the tests can see the message window disable it and
        // enable it again.
        p::ShowWindow(p::kMainWindow, p::ShowState::Normal);
        ResetSelectedPropertyRow();
    }
    // Clears g_run so no rows reach the next test. It also removes the date hook, whose lambdas
    // capture locals of a finished test, and closes the message window before the toolkit is
    // released.
    void TearDown() override {
        g_run = ResultSet{};
        SetDateDialogShownHook({});
        CloseMessageWindow();
        p::ResetClock();
        p::ReleaseToolkit();
        Workspace::TearDown();
    }
    // Makes a run's rows, as a run hands them to the window.
    static void Run(const std::vector<ListedRow>& rows, Texts names = {"Nr", "Name", "Ort"}) {
        ResultSet& results = g_run;
        results = ResultSet{};
        results.ColumnCount = static_cast<std::int32_t>(names.size());
        results.ResultColumnNames = std::move(names);
        for (const ListedRow& wanted : rows) {
            ResultRow& row = results.rows.emplace_back();
            row.key = wanted.key;
            row.values = wanted.values;
            row.Visible = wanted.visible;
            row.Deleted = wanted.deleted;
            row.NoNotification = wanted.inactive;
            row.VisibleTill = wanted.till;
            row.IfChanged = wanted.if_changed;
            // The checksum comes from the values alone. The OK test finds this same number in the
            // saved record.
            row.ComputedChecksum = ComputedChecksumOf(wanted.values);
        }
    }
    static void OpenAndFill(const std::vector<ListedRow>& rows) {
        Run(rows);
        // Opens as a manual run (argument 1).
        OpenMessageWindow(1);
        FillMessageList(TakeRun());
    }
    static Texts ListRow(int id, int row) {
        Texts cells;
        for (int column = 0; column < p::ListColumnCount(id); ++column) {
            cells.push_back(p::ListCell(id, row, column));
        }
        return cells;
    }
    static Texts Column(int id, int column) {
        Texts cells;
        for (int row = 0; row < p::ListRowCount(id); ++row) {
            cells.push_back(p::ListCell(id, row, column));
        }
        return cells;
    }
    // Field 0 shows the query ("Abfrage: n"), field 1 shows fill progress, and field 2 shows the
    // shown and hidden counts.
    static std::string Status(int field) { return p::StatusText(p::kMessageWindow, field); }
    // A click on a button of the window, handled by the program's own loop.
    static void Click(int id) {
        // Drains events first, so only the click is handled. Four loop passes with no wait then
        // let the program's handlers, and any dialog they start, run to their end.
        p::DrainEvents();
        p::SimulateClick(id);
        Settle();
    }
    static void Settle() {
        for (int pass = 0; pass < 4; ++pass) {
            RunEventLoopPass(0);
        }
    }
    static void Select(int row) {
        // Sets the selection the way a user's click would, then calls the handler that rebuilds
        // the property panel from that selection.
        p::SetControlState(kMessageResultList, row);
        ShowPropertyPanel();
    }
    // Panel rows are 0 Schlüssel, 1 Gelöscht, 2 Inaktiv, 3 Sichtbar bis and 4 Wenn verändert. Rows
    // 1, 2 and 4 toggle a flag, row 3 opens the date dialog, and row 0 steps the selection to the
    // next record.
    static void Edit(int panel_row) {
        p::SetControlState(kMessagePropertyList, panel_row);
        EditRecordProperty();
    }
    // Key "2" is hidden and left out unless "Alles zeigen" is ticked. "3" is inactive, "4" is
    // visible till 01.06.2024 and "5" is "if changed", so the listed status letters are "", I, S
    // and V.
    static const std::vector<ListedRow> Five() {
        return {
            {"1", {"Anna", "Bonn"}},
            {"2", {"Bert", "Köln"}, 0, 1},
            {"3", {"Cora", "Trier"}, 1, 0, 1},
            {"4", {"Dirk", "Ulm"}, 1, 0, 0, MakeDateValue(2024, 6, 1, 0, 0, 0)},
            {"5", {"Emil", "Wien"}, 1, 0, 0, UnlimitedVisibleTill, 1},
        };
    }
};

// A manual run (1) shows the selected query, slot 2 giving number 3. An automatic run (0) shows
// the due query, slot 5 giving number 6. Both open with the main window disabled and re-enable it
// on close.
TEST_F(MessageWindowTest, OpensOverTheDisabledMainWindowWithTheQueryOfTheRun) {
    SetSelectedQuery(2);
    SetDueQuery(5);
    for (const auto& [manual, number] : {std::pair{1, 3}, std::pair{0, 6}}) {
        OpenMessageWindow(manual);
        EXPECT_EQ(p::WindowTitle(p::kMessageWindow), "Meldung");
        EXPECT_EQ(p::ControlText(kMessageText), "Meldung " + std::to_string(number));
        EXPECT_EQ(Status(0), "Abfrage: " + std::to_string(number));
        EXPECT_TRUE(p::IsWindowVisible(p::kMessageWindow));
        EXPECT_FALSE(p::IsWindowEnabled(p::kMainWindow));
        EXPECT_EQ(p::FocusedControl(p::kMessageWindow), kMessageResultList);
        const p::Rect geometry = p::WindowGeometry(p::kMessageWindow);
        EXPECT_EQ(geometry.x, 40);
        EXPECT_EQ(geometry.width, 765);
        EXPECT_EQ(geometry.height, 270);
        CloseMessageWindow();
        EXPECT_FALSE(p::IsWindowOpen(p::kMessageWindow));
        EXPECT_TRUE(p::IsWindowEnabled(p::kMainWindow));
    }
}

// Growing from 765x270 to 865x320 adds 100 to the width and 50 to the height. The two lists and
// the text widen, while the panel, the buttons, the box and the help button move with the right or
// bottom edge.
TEST_F(MessageWindowTest, ControlsFollowTheEdgesAndTheWindowKeepsItsMinimumSize) {
    OpenMessageWindow(1);
    p::SimulateResize(p::kMessageWindow, 865, 320);
    const std::pair<int, p::Rect> placed[] = {
        {kMessageText, {5, 10, 570, 25}},
        {kMessageResultList, {5, 35, 675, 235}},
        {kMessagePropertyList, {685, 35, 175, 235}},
        {kMessageOkButton, {5, 275, 85, 20}},
        {kMessageRerunButton, {100, 275, 85, 20}},
        {kMessageShowAllBox, {195, 280, 80, 15}},
        {kMessageHelpButton, {835, 275, 25, 20}},
    };
    for (const auto& [id, rect] : placed) {
        const p::Rect now = p::ControlGeometry(id);
        EXPECT_EQ((std::vector<int>{now.x, now.y, now.width, now.height}),
                  (std::vector<int>{rect.x, rect.y, rect.width, rect.height}))
            << id;
    }
    // A resize below the minimum is held at 600x170.
    p::SimulateResize(p::kMessageWindow, 100, 50);
    const p::Rect smallest = p::WindowGeometry(p::kMessageWindow);
    EXPECT_EQ(smallest.width, 600);
    EXPECT_EQ(smallest.height, 170);

    // Closing keeps the place and size for the next opening.
    p::SimulateResize(p::kMessageWindow, 700, 300);
    CloseMessageWindow();
    EXPECT_EQ(Settings().Message_Width, 700);
    EXPECT_EQ(Settings().Message_Height, 300);
    OpenMessageWindow(1);
    EXPECT_EQ(p::WindowGeometry(p::kMessageWindow).width, 700);
}

// Opening always pauses automatic mode. Closing resumes it only while the menu item is checked and
// the settings window is not open; the third case, checked but with settings open, stays at 0.
TEST_F(MessageWindowTest, AutomaticModePausesWhileOpenAndResumesByItsCheckMark) {
    struct Case {
        bool checked;
        bool settings_open;
        int after;
    };
    for (const Case& c : {Case{true, false, 1}, Case{false, false, 0}, Case{true, true, 0}}) {
        p::SetMenuItemChecked(p::kMainWindow, kMenuAutomatic, c.checked);
        if (c.settings_open) {
            p::WindowOptions options;
            options.title = "Einstellungen";
            options.geometry = {0, 0, 440, 345};
            p::OpenWindow(p::kSettingsWindow, options);
        }
        SetAutomaticMode(c.checked ? 1 : 0);
        OpenMessageWindow(1);
        EXPECT_EQ(App().AutomaticMode, 0);
        CloseMessageWindow();
        EXPECT_EQ(App().AutomaticMode, c.after) << c.checked << c.settings_open;
        p::CloseWindow(p::kSettingsWindow);
    }
}

// Row "2" is hidden, so four of five rows are listed. Shading alternates by listed position, not
// by record, which is why row 1 ("3") is unshaded.
TEST_F(MessageWindowTest, ListsVisibleRowsWithStatusLettersColoursAndCounts) {
    OpenAndFill(Five());
    ASSERT_EQ(p::ListColumnCount(kMessageResultList), 4);
    EXPECT_EQ(
        (Texts{p::ListColumnTitle(kMessageResultList, 0), p::ListColumnTitle(kMessageResultList, 1),
               p::ListColumnTitle(kMessageResultList, 3)}),
        (Texts{"St.", "Nr", "Ort"}));
    EXPECT_EQ(p::ListColumnWidth(kMessageResultList, 0), 30);
    EXPECT_EQ(p::ListColumnWidth(kMessageResultList, 2), 50);
    EXPECT_EQ(Column(kMessageResultList, 1), (Texts{"1", "3", "4", "5"}));
    EXPECT_EQ(Column(kMessageResultList, 0), (Texts{"", "I", "S", "V"}));
    EXPECT_EQ(ListRow(kMessageResultList, 1), (Texts{"I", "3", "Cora", "Trier"}));
    EXPECT_EQ(p::ListRowColor(kMessageResultList, 0), kShaded);
    EXPECT_EQ(p::ListRowColor(kMessageResultList, 1), -1);
    EXPECT_EQ(p::ListRowColor(kMessageResultList, 2), kShaded);
    EXPECT_EQ(Status(1), " ");
    EXPECT_EQ(Status(2), " 4 angezeigt, 1 versteckt");
    // Nothing selected yet: the panel is empty.
    EXPECT_EQ(p::ListRowCount(kMessagePropertyList), 0);

    // "Alles zeigen" lists the hidden row in light red, and takes it away again.
    p::SetControlState(kMessageShowAllBox, 1);
    // The refill gets an empty set and lists the window's kept rows again, now with "2" in light
    // red as "G". Row 3 moves to an unshaded place because the inserted row shifts the
    // alternation.
    FillMessageList(TakeRun());
    EXPECT_EQ(Column(kMessageResultList, 0), (Texts{"", "G", "I", "S", "V"}));
    EXPECT_EQ(p::ListRowColor(kMessageResultList, 1), kHidden);
    EXPECT_EQ(p::ListRowColor(kMessageResultList, 3), -1);
    EXPECT_EQ(Status(2), " 5 angezeigt, 0 versteckt");
    p::SetControlState(kMessageShowAllBox, 0);
    FillMessageList(TakeRun());
    EXPECT_EQ(p::ListRowCount(kMessageResultList), 4);
    // The box changes only this window's listing. The program's ShowHiddenRecords setting stays 0,
    // and the kept row keeps its Deleted flag.
    EXPECT_EQ(App().ShowHiddenRecords, 0);
    EXPECT_EQ(MessageRows()[1].Deleted, 1);
}

// With ShowHiddenRecords on, the box opens ticked and both hidden rows are listed. Unticking
// empties the record list and the panel, and the counts become 0 shown and 2 hidden.
TEST_F(MessageWindowTest, ShowHiddenRecordsTicksTheBoxAndUntickingCanLeaveTheListEmpty) {
    SetShowHiddenRecords(1);
    OpenAndFill({{"a", {"x"}, 0, 1}, {"b", {"y"}, 0, 1}});
    EXPECT_EQ(p::ControlState(kMessageShowAllBox), 1);
    EXPECT_EQ(p::ListRowCount(kMessageResultList), 2);
    Select(0);
    EXPECT_EQ(p::ListRowCount(kMessagePropertyList), 5);
    p::SetControlState(kMessageShowAllBox, 0);
    FillMessageList(TakeRun());
    EXPECT_EQ(p::ListRowCount(kMessageResultList), 0);
    EXPECT_EQ(p::ListRowCount(kMessagePropertyList), 0);
    EXPECT_EQ(Status(2), " 0 angezeigt, 2 versteckt");
}

TEST_F(MessageWindowTest, LimitedRowCountIsToldAndProgressShowsDuringLongFills) {
    // The run exactly reaches MaxNumRows, so the final status adds the limit notice. Passing
    // FeedbackFromRowxOn makes the window show a percentage and a notice while the list is being
    // filled, and both are replaced when it ends.
    Settings().MaxNumRows = 250;
    Settings().FeedbackFromRowxOn = 100;
    std::vector<ListedRow> many;
    for (int i = 0; i < 250; ++i) {
        many.push_back({"k" + std::to_string(i), {"v"}});
    }
    Run(many, {"Nr", "Wert"});
    OpenMessageWindow(1);
    std::pair<std::string, std::string> during;
    // The callback runs when the fill reaches row 150 and captures the status fields as they are
    // then.
    p::SimulateDuringListFill(kMessageResultList, 150, [&] { during = {Status(1), Status(2)}; });
    FillMessageList(TakeRun());
    EXPECT_EQ(during.first, "40% ");
    EXPECT_EQ(during.second, " Ergebnismenge wird angezeigt");
    EXPECT_EQ(Status(1), " ");
    EXPECT_EQ(Status(2),
              " 250 angezeigt, 0 versteckt. Zeilenanzahl ist limitiert, ggf. sind mehr "
              "Datensätze vorhanden!");
}

// The window lists rows of its own: a later run that shows nothing cannot
// swap other rows in under the user's edits.
TEST_F(MessageWindowTest, KeepsItsRowsWhenALaterRunShowsNothing) {
    OpenAndFill({{"a", {"x"}}, {"b", {"y"}}});
    Select(1);
    Edit(1);
    Run({{"z", {"q"}, 0, 1}});  // every row hidden: display count 0
    p::SetControlState(kMessageShowAllBox, 1);
    FillMessageList(TakeRun());
    EXPECT_EQ(Column(kMessageResultList, 1), (Texts{"a", "b"}));
    EXPECT_EQ(Column(kMessageResultList, 0), (Texts{"", "G"}));

    // A run that shows rows replaces the kept ones, and b's edit goes with them, so OK saves no
    // "[b]" record.
    Run({{"c", {"r"}}, {"d", {"s"}}, {"e", {"t"}}});  // a run that shows rows replaces them
    FillMessageList(TakeRun());
    EXPECT_EQ(Column(kMessageResultList, 1), (Texts{"c", "d", "e"}));
    ConfirmMessageWindow();
    EXPECT_EQ(ReadBytes(kPropertyStoreName).find("[b]"), std::string::npos);
}

TEST_F(MessageWindowTest, PanelShowsTheSelectedRecordAndEditsFlipItsFlags) {
    OpenAndFill(Five());
    // Listed row 2 is key "4", because hidden "2" is not listed.
    Select(2);
    EXPECT_EQ(SelectedKey(), "4");
    ASSERT_EQ(p::ListRowCount(kMessagePropertyList), 5);
    EXPECT_EQ(Column(kMessagePropertyList, 0),
              (Texts{"Schlüssel", "Gelöscht", "Inaktiv", "Sichtbar bis", "Wenn verändert"}));
    EXPECT_EQ(Column(kMessagePropertyList, 1), (Texts{"4", "0", "0", "01.06.2024", "0"}));
    EXPECT_EQ(
        (std::vector<std::int32_t>{
            p::ListRowColor(kMessagePropertyList, 0), p::ListRowColor(kMessagePropertyList, 1),
            p::ListRowColor(kMessagePropertyList, 2), p::ListRowColor(kMessagePropertyList, 3),
            p::ListRowColor(kMessagePropertyList, 4)}),
        (std::vector<std::int32_t>{kShaded, -1, kShaded, -1, kShaded}));
    EXPECT_EQ(p::ControlState(kMessagePropertyList), 0);

    // Toggling Gelöscht, then Inaktiv, then Wenn verändert, then Gelöscht again gives the letters
    // GS, GIS, GISV and then ISV. The letter order is always G, I, S, V.
    for (const auto& [panel_row, letters] :
         {std::pair{1, "GS"}, std::pair{2, "GIS"}, std::pair{4, "GISV"}, std::pair{1, "ISV"}}) {
        Edit(panel_row);
        // The list is rebuilt; the same record and panel row stay selected,
        // and an edit does not hide the row before the next run.
        EXPECT_EQ(p::ControlState(kMessageResultList), 2);
        EXPECT_EQ(p::ListCell(kMessageResultList, 2, 0), letters);
        EXPECT_EQ(p::ControlState(kMessagePropertyList), panel_row);
        EXPECT_EQ(SelectedPropertyRow(), panel_row);
    }
    EXPECT_EQ(Column(kMessagePropertyList, 1), (Texts{"4", "0", "1", "01.06.2024", "1"}));
    // MessageRows is indexed over all rows of the run, hidden ones included, so index 3 is record
    // "4". Unedited records keep PropertiesChanged at 0.
    EXPECT_EQ(MessageRows()[3].PropertiesChanged, 1);
    EXPECT_EQ(MessageRows()[0].PropertiesChanged, 0);
    EXPECT_EQ(Status(2), " 4 angezeigt, 1 versteckt");
}

// With nothing selected in either list, the edit is ignored. The panel rows are then written by
// hand to reach the handler with no record selected.
TEST_F(MessageWindowTest, KeyRowStepsThroughTheRecordsAndEditsNeedASelectedRecord) {
    OpenAndFill({{"a", {"x"}}, {"b", {"y"}}, {"c", {"z"}}});
    p::SetControlState(kMessagePropertyList, -1);
    Edit(-1);
    EXPECT_EQ(SelectedPropertyRow(), -1);
    // No record selected: flags stay, "Schlüssel" starts at the first record.
    p::SetListRows(kMessagePropertyList, {{"Schlüssel", ""}, {"Gelöscht", "0"}});
    // Gelöscht needs a selected record, so no flags change and no letters appear.
    Edit(1);
    EXPECT_EQ(MessageRows()[0].PropertiesChanged, 0);
    EXPECT_EQ(Column(kMessageResultList, 0), (Texts{"", "", ""}));
    p::SetListRows(kMessagePropertyList, {{"Schlüssel", ""}});
    // With no record selected, Schlüssel selects row 0. Each further use steps down one record: 0,
    // 1, 2 (key "c"), then back round to 0 (key "a").
    Edit(0);
    EXPECT_EQ(p::ControlState(kMessageResultList), 0);
    Edit(0);
    Edit(0);
    EXPECT_EQ(SelectedKey(), "c");
    Edit(0);
    EXPECT_EQ(p::ControlState(kMessageResultList), 0);
    EXPECT_EQ(SelectedKey(), "a");
}

// Records are found by key, so an edit from the second "k" row changes the first. The selection
// moves to that first row, which now shows "G".
TEST_F(MessageWindowTest, TwoRowsOfOneKeyEditTheFirst) {
    OpenAndFill({{"k", {"first"}}, {"k", {"second"}}, {"m", {"third"}}});
    Select(1);
    Edit(1);
    EXPECT_EQ(MessageRows()[0].Deleted, 1);
    EXPECT_EQ(MessageRows()[1].Deleted, 0);
    EXPECT_EQ(p::ControlState(kMessageResultList), 0);
    EXPECT_EQ(Column(kMessageResultList, 0), (Texts{"G", "", ""}));
}

// Each case opens the date dialog from panel row 3 of record "1". The hook runs while the dialog
// is up and records where it sits, its title, its start value and whether the message window is
// disabled. A picked day is stored as its last second and gives "S", while CLR stores the
// unlimited value shown as 31.12.2999 with no letter. Return, Escape and the close box all keep
// the start day, which is today.
TEST_F(MessageWindowTest, DateDialogSetsTheDayThroughItsEndClearsItOrLeavesIt) {
    OpenAndFill(Five());
    Select(0);
    const std::int32_t june_3 = MakeDateValue(2024, 6, 3, 0, 0, 0);
    struct Case {
        const char* what;
        std::function<void()> act;
        std::int32_t till;
        const char* shown;
        const char* letters;
    };
    const Case cases[] = {
        {"OK",
         [&] {
             p::SetDateValue(kDatePicker, june_3);
             p::SimulateClick(kDateOkButton);
         },
         MakeDateValue(2024, 6, 3, 23, 59, 59), "03.06.2024", "S"},
        {"CLR", [] { p::SimulateClick(kDateClearButton); }, UnlimitedVisibleTill, "31.12.2999", ""},
        {"Return on today", [] { p::SimulateKeyPress(kDatePicker, p::kKeyReturn); },
         MakeDateValue(2024, 5, 10, 23, 59, 59), "10.05.2024", "S"},
        {"Escape", [] { p::SimulateKeyPress(kDatePicker, p::kKeyEscape); },
         MakeDateValue(2024, 5, 10, 23, 59, 59), "10.05.2024", "S"},
        {"close box", [] { p::SimulateCloseBox(p::kDateWindow); },
         MakeDateValue(2024, 5, 10, 23, 59, 59), "10.05.2024", "S"},
    };
    for (const Case& c : cases) {
        p::Rect dialog;
        std::string title;
        std::int32_t initial = 0;
        bool message_enabled = true;
        SetDateDialogShownHook([&] {
            dialog = p::WindowGeometry(p::kDateWindow);
            title = p::WindowTitle(p::kDateWindow);
            initial = p::DateValue(kDatePicker);
            message_enabled = p::IsWindowEnabled(p::kMessageWindow);
            // Other windows' events wait for nobody while the dialog is open.
            p::DrainEvents();
            p::PostEvent({p::EventKind::Gadget, p::kMessageWindow, kMessageOkButton, 0, 0});
            c.act();
        });
        Edit(3);
        EXPECT_EQ(title, "Datum") << c.what;
        EXPECT_EQ(dialog.width, 125);
        EXPECT_EQ(dialog.height, 65);
        const p::Rect window = p::WindowGeometry(p::kMessageWindow);
        const p::Rect panel = p::ControlGeometry(kMessagePropertyList);
        // The dialog is placed at an offset from the panel's top-left corner inside the message
        // window: 6 to the right and 105 down.
        EXPECT_EQ(dialog.x, window.x + panel.x + 6);
        EXPECT_EQ(dialog.y, window.y + panel.y + 105);
        EXPECT_EQ(p::DateValue(kDatePicker), 0);  // gone again
        // The start value may carry a time of day; cutting it to whole days gives today's
        // midnight.
        EXPECT_EQ(initial - initial % 86400, MakeDateValue(2024, 5, 10, 0, 0, 0));
        EXPECT_FALSE(message_enabled);
        EXPECT_TRUE(p::IsWindowEnabled(p::kMessageWindow));
        EXPECT_EQ(p::TakeEvent().kind, p::EventKind::None);
        EXPECT_EQ(MessageRows()[0].VisibleTill, c.till) << c.what;
        EXPECT_EQ(p::ListCell(kMessagePropertyList, 3, 1), c.shown) << c.what;
        EXPECT_EQ(p::ListCell(kMessageResultList, 0, 0), c.letters) << c.what;
        EXPECT_EQ(MessageRows()[0].PropertiesChanged, 1);
        EXPECT_EQ(p::FocusedControl(p::kMessageWindow), kMessagePropertyList);
    }
}

// After 19.01.2038 is set, the picker reads back 18.01.2038. The stored end is then the last
// second of the day that was read back.
TEST_F(MessageWindowTest, DateDialogKeepsDaysWhoseEndADateValueCannotHold) {
    OpenAndFill({{"a", {"x"}}});
    Select(0);
    std::int32_t last = 0;
    SetDateDialogShownHook([&] {
        p::SetDateValue(kDatePicker, MakeDateValue(2038, 1, 19, 0, 0, 0));
        last = p::DateValue(kDatePicker);
        p::SimulateClick(kDateOkButton);
    });
    Edit(3);
    EXPECT_EQ(last, MakeDateValue(2038, 1, 18, 0, 0, 0));
    EXPECT_EQ(MessageRows()[0].VisibleTill, MakeDateValue(2038, 1, 18, 23, 59, 59));
}

// The close box writes nothing; the store file does not even appear. OK writes only records with
// PropertiesChanged set, so "[b]" with NoNotification = 1 and its checksum appear and "[a]" does
// not.
TEST_F(MessageWindowTest, OkSavesOnlyEditedRowsAndTheCloseBoxSavesNothing) {
    OpenAndFill({{"a", {"x", "y"}}, {"b", {"z"}}});
    Select(1);
    Edit(2);
    CloseMessageWindow();
    EXPECT_FALSE(std::filesystem::exists(kPropertyStoreName));

    OpenAndFill({{"a", {"x", "y"}}, {"b", {"z"}}});
    Select(1);
    Edit(2);
    ConfirmMessageWindow();
    EXPECT_FALSE(p::IsWindowOpen(p::kMessageWindow));
    const std::string stored = ReadBytes(kPropertyStoreName);
    EXPECT_EQ(stored.find("[a]"), std::string::npos);
    EXPECT_NE(stored.find("[b]"), std::string::npos);
    EXPECT_NE(stored.find("NoNotification = 1"), std::string::npos);
    EXPECT_NE(stored.find("Checksum = " + std::to_string(ComputedChecksumOf({"z"}))),
              std::string::npos);
}

// An "OK" whose save fails keeps the window, its edits and the pause of the
// automatic mode; the next "OK" that saves, or the close box, ends it.
TEST_F(MessageWindowTest, FailedOkKeepsTheWindowWithItsEditsUntilASaveOrTheCloseBox) {
    const std::string stored = "[z]\r\nDeleted = 1\r\n";
    enum class Obstacle { OtherInstanceSaving, FullDisk };
    struct Case {
        Obstacle obstacle;
        bool retry;  // else the close box
    };
    for (const Case c : {Case{Obstacle::OtherInstanceSaving, true}, Case{Obstacle::FullDisk, false},
                         Case{Obstacle::FullDisk, true}}) {
        SCOPED_TRACE(std::string(c.obstacle == Obstacle::FullDisk ? "full disk" : "held") +
                     (c.retry ? ", OK again" : ", close box"));
        WriteBytes(kPropertyStoreName, stored);
        p::SetMenuItemChecked(p::kMainWindow, kMenuAutomatic, true);
        SetAutomaticMode(1);
        OpenAndFill({{"a", {"x"}}, {"b", {"y"}}});
        Select(1);
        Edit(1);
        dialogs.requests.clear();
        {
            p::DocumentFile holder;
            std::optional<FileSizeLimit> full;
            if (c.obstacle == Obstacle::OtherInstanceSaving) {
                std::string contents;
                ASSERT_EQ(p::OpenDocument(kPropertyStoreName, holder, contents),
                          p::OpenResult::ReadWrite);
            } else {
                full.emplace(static_cast<long>(stored.size()));
            }
            Click(kMessageOkButton);
            p::CloseDocument(holder);
        }
        EXPECT_EQ(dialogs.Texts(),
                  Texts{"Die Datei 'Quarnel-Property.txt' kann nicht geschrieben werden!"});
        EXPECT_EQ(ReadBytes(kPropertyStoreName), stored);
        ASSERT_TRUE(p::IsWindowOpen(p::kMessageWindow));
        EXPECT_FALSE(p::IsWindowEnabled(p::kMainWindow));
        EXPECT_EQ(App().AutomaticMode, 0);
        EXPECT_EQ(Column(kMessageResultList, 0), (Texts{"", "G"}));
        EXPECT_EQ(MessageRows()[1].PropertiesChanged, 1);

        dialogs.requests.clear();
        if (c.retry) {
            Click(kMessageOkButton);
            // The retry keeps the old record and adds "[b]" right after it, so the file begins
            // with the old text followed by the new record.
            EXPECT_EQ(ReadBytes(kPropertyStoreName).find(stored + "[b]\r\n"), 0u);
        } else {
            p::SimulateCloseBox(p::kMessageWindow);
            Settle();
            EXPECT_EQ(ReadBytes(kPropertyStoreName), stored);
        }
        EXPECT_TRUE(dialogs.requests.empty());
        EXPECT_FALSE(p::IsWindowOpen(p::kMessageWindow));
        EXPECT_TRUE(p::IsWindowEnabled(p::kMainWindow));
        EXPECT_EQ(App().AutomaticMode, 1);
    }
}

// Keys that could not read back are skipped by the save; the user learns
// which records those are, and the others are saved.
TEST_F(MessageWindowTest, OkNamesEditedRecordsWhoseKeyCannotBeStoredAndSavesTheRest) {
    OpenAndFill({{"a]b", {"x"}},
                 {"gut", {"y"}},
                 {"zwei\r\nZeilen\x01", {"z"}},
                 {"nie", {"w"}},
                 {"lf\n", {"v"}}});
    for (const int row : {0, 1, 2, 4}) {
        Select(row);
        Edit(1);
    }
    Click(kMessageOkButton);
    const std::string tail =
        "' können nicht gespeichert werden: der Schlüssel enthält ']' oder einen Zeilenumbruch.";
    EXPECT_EQ(dialogs.Texts(),
              (Texts{"Die Eigenschaften des Datensatzes 'a]b" + tail,
                     "Die Eigenschaften des Datensatzes 'zwei\\r\\nZeilen\\x01" + tail,
                     "Die Eigenschaften des Datensatzes 'lf\\n" + tail}));
    EXPECT_EQ(dialogs.requests[0].icon, p::MessageIcon::Warning);
    EXPECT_FALSE(p::IsWindowOpen(p::kMessageWindow));
    const std::string saved = ReadBytes(kPropertyStoreName);
    // Only "[gut]" is written. A key column plus two value names give Field0 and Field1, and
    // Field1 is empty because the row has one value.
    EXPECT_TRUE(saved.starts_with("[gut]\r\nField0 = y\r\nField1 = \r\nDeleted = 1\r\n")) << saved;
    EXPECT_EQ(saved.find('['), saved.rfind('['));
}

// Stored width k is result column k's in both lists: a key column widened
// in the message window is as wide in the main window's list.
TEST_F(MessageWindowTest, StoredWidthsBelongToTheSameColumnsInBothLists) {
    // Widening list column 1 (Nr) stores the width in slot 1. The main window's result list reads
    // the same slots by column, so its key column is 123 wide and its later columns take 50 and
    // 60.
    OpenAndFill({{"a", {"x", "y"}}});
    p::SetListColumnWidth(kMessageResultList, 1, 123);
    CloseMessageWindow();
    EXPECT_EQ(Settings().Message_Resultgrid_Columns[1], 123);
    Run({{"a", {"x", "y"}}});
    FillResultList(TakeRun());
    ASSERT_EQ(p::ListColumnCount(kResultList), 4);
    EXPECT_EQ(p::ListColumnTitle(kResultList, 1), "Nr");
    EXPECT_EQ(p::ListColumnWidth(kResultList, 1), 123);
    EXPECT_EQ(p::ListColumnWidth(kResultList, 2), 50);
    EXPECT_EQ(p::ListColumnWidth(kResultList, 3), 60);
}

TEST_F(MessageWindowTest, ColumnWidthsAreReadBackOnlyWithoutAutomaticSizing) {
    // With automatic sizing on, the dragged width is not stored back and slot 2 stays 50. Slot 4
    // has no column in a four-column list, so it keeps 70 in both cases.
    for (int automatic : {0, 1}) {
        Settings().AutoColumnWidth = automatic;
        Settings().Message_Resultgrid_Columns = {30, 40, 50, 60, 70};
        OpenAndFill({{"a", {"x", "y"}}});
        p::SetListColumnWidth(kMessageResultList, 2, 123);
        CloseMessageWindow();
        EXPECT_EQ(Settings().Message_Resultgrid_Columns[2], automatic == 0 ? 123 : 50);
        EXPECT_EQ(Settings().Message_Resultgrid_Columns[4], 70);
    }
}

TEST_F(MessageWindowTest, DoubleClickCopiesTheKeyAndShowsCopiedMeanwhile) {
    OpenAndFill({{"a", {"x"}}, {"Schlüssel 2", {"y"}}});
    p::SetClipboardText("");
    // With no row selected, activation does nothing and the clipboard stays empty.
    ActivateResultRow();  // nothing selected
    EXPECT_EQ(p::ClipboardText(), "");
    Select(1);
    ActivateResultRow();
    EXPECT_EQ(p::ClipboardText(), "Schlüssel 2");
    // The key cell shows the key again once the copy is done, and no box is shown.
    EXPECT_EQ(p::ListCell(kMessageResultList, 1, 1), "Schlüssel 2");
    EXPECT_TRUE(dialogs.requests.empty());
}

// Runs only when the build provides the example plug-in's path. Activation is expected to reach
// the plug-in instead of the clipboard, and the log is expected to hold each call's line, key and
// values on separate lines. The key-only run writes an empty line after "48".
TEST_F(MessageWindowTest, PluginReceivesTheKeyAndTheOtherValuesJoinedByLineFeeds) {
#ifndef QUARNEL_EXAMPLE_PLUGIN
    GTEST_SKIP() << "the example plug-in is not built";
#else
    std::filesystem::create_directory("Plugins");
    std::filesystem::copy_file(QUARNEL_EXAMPLE_PLUGIN, "Plugins/example.so");
    Settings().UsePlugin = 1;
    Settings().PluginFile = "example.so";
    p::SetClipboardText("");
    Run({{"47", {"x", "z"}}}, {"Nr", "A", "B"});
    OpenMessageWindow(1);
    FillMessageList(TakeRun());
    Select(0);
    ActivateResultRow();
    CloseMessageWindow();
    Run({{"48", {}}}, {"Nr"});
    OpenMessageWindow(1);
    FillMessageList(TakeRun());
    Select(0);
    ActivateResultRow();
    EXPECT_EQ(ReadBytes("example-plugin.log"), "DoAction 2 3\n47\nx\nz\nDoAction 2 0\n48\n\n");
    EXPECT_EQ(p::ClipboardText(), "");
#endif
}

// A plug-in that cannot serve says why in an error box, and the key is not
// copied in its place.
TEST_F(MessageWindowTest, PluginThatCannotServeSaysWhyAndCopiesNothing) {
    std::filesystem::create_directory("Plugins");
    Settings().UsePlugin = 1;
    Settings().PluginFile = "fehlt.so";
    OpenAndFill({{"47", {"x"}}});
    p::SetClipboardText("vorher");
    Select(0);
    ActivateResultRow();
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].text, "Das Plugin 'fehlt.so' konnte nicht geöffnet werden!");
    EXPECT_EQ(dialogs.requests[0].icon, p::MessageIcon::Error);
    EXPECT_EQ(p::ClipboardText(), "vorher");
}

// The text is split on CRLF; the text after the last separator is the final line, so 21 separators
// give 22 lines.
TEST_F(MessageWindowTest, HelpExplainsThePropertiesInOneInformationBox) {
    ShowRecordPropertiesHelp();
    ASSERT_EQ(dialogs.requests.size(), 1u);
    const p::DialogRequest& box = dialogs.requests[0];
    EXPECT_EQ(box.icon, p::MessageIcon::Information);
    Texts lines;
    std::size_t start = 0;
    for (std::size_t end; (end = box.text.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
        lines.push_back(box.text.substr(start, end - start));
    }
    lines.push_back(box.text.substr(start));
    ASSERT_EQ(lines.size(), 22u);
    EXPECT_EQ(lines[0], "Eigenschaften von Datensätzen:");
    EXPECT_EQ(lines[1], std::string(20, '='));
    EXPECT_EQ(lines[7], std::string(10, ' '));
    EXPECT_EQ(lines[8], "Inaktiv: ");
    EXPECT_EQ(lines[13], "Sichtbar bis:");
    EXPECT_EQ(lines[21],
              "          fenster bei den nächsten Abfragen erst wieder öffnen, wenn sich etwas "
              "verändert hat. ");
}

// Return on the record list and F1 on the panel are expected as menu events of the message window
// with ids 13 and 125. Events of other windows or kinds are skipped.
TEST_F(MessageWindowTest, KeysReachTheWindowAndAScreenReaderNamesItsParts) {
    OpenAndFill({{"a", {"x"}}});
    p::ActivateWindow(p::kMessageWindow);
    p::DrainEvents();
    p::SetFocus(kMessageResultList);
    p::SimulateKeyPress(kMessageResultList, p::kKeyReturn);
    p::SimulateKeyPress(kMessagePropertyList, p::kKeyF1);
    Texts got;
    for (p::Event event = p::TakeEvent(); event.kind != p::EventKind::None;
         event = p::TakeEvent()) {
        if (event.kind == p::EventKind::Menu && event.window == p::kMessageWindow) {
            got.push_back(std::to_string(event.id));
        }
    }
    EXPECT_EQ(got, (Texts{"13", "125"}));

    std::vector<int> walked = {p::FocusedControl(p::kMessageWindow)};
    // Six Tab presses visit the six focusable controls in order and come back to the record list.
    for (int i = 0; i < 6; ++i) {
        p::SimulateKeyStroke(p::kMessageWindow, p::kKeyTab);
        walked.push_back(p::FocusedControl(p::kMessageWindow));
    }
    EXPECT_EQ(walked, (std::vector<int>{kMessageResultList, kMessagePropertyList, kMessageOkButton,
                                        kMessageRerunButton, kMessageShowAllBox, kMessageHelpButton,
                                        kMessageResultList}));
    Texts names;
    for (const p::AccessibleNode& node : p::AccessibleTree(p::kMessageWindow)) {
        if (node.role == "push button" || node.role == "tree" || node.role == "check box" ||
            node.role == "label" || node.role == "frame") {
            names.push_back(node.role + ": " + node.name);
        }
    }
    const Texts expected = {"frame: Meldung",
                            "label: Meldung 1",
                            "tree: Datensätze",
                            "tree: Eigenschaften des Datensatzes",
                            "push button: OK: Eigenschaften speichern",
                            "push button: Aktualisieren",
                            "check box: Alles zeigen",
                            "push button: Hilfe zu den Eigenschaften"};
    // Only the first filtered nodes are compared, so extra nodes after the expected eight do not
    // fail the test.
    EXPECT_EQ(Texts(names.begin(), names.begin() + std::min(names.size(), expected.size())),
              expected);
}

}  // namespace
}  // namespace quarnel::testing
