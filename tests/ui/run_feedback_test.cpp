/*
 * Checks the feedback a query run gives in the main window. This covers PercentText's rounding,
 * the connection lamp, and error boxes when the temporary result file cannot be written or read.
 * It also covers progress and stop handling while that file is written and read, and the boxes and
 * lamp states of connecting and disconnecting. RunFeedbackTest builds on ResultFileFixture, which
 * supplies the connection, the file path and the recorded dialog requests, and adds a shown main
 * window. Stop clicks are queued as events, so a run meets them only when it polls the queue.
 */
#include "ui/run_feedback.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/ids.h"
#include "core/status_line.h"
#include "db/result_fixture.h"
#include "platform/toolkit.h"
#include "ui/connection_state.h"
#include "ui/main_window.h"

namespace quarnel::testing {
namespace {

namespace p = platform;

using Texts = std::vector<std::string>;

TEST(PercentTextTest, RoundsToTheNearestPercent) {
    // The share is rounded, not cut off: 1 of 3 is 33.3 and gives 33%, and 2 of 3 is 66.7 and
    // gives 67%.
    EXPECT_EQ(PercentText(200, 1000), "20%");
    EXPECT_EQ(PercentText(1, 3), "33%");
    EXPECT_EQ(PercentText(2, 3), "67%");
    // A total of zero yields 0% instead of dividing by zero.
    EXPECT_EQ(PercentText(5, 0), "0%");
}

// A run as the main window shows it.
class RunFeedbackTest : public ResultFileFixture {
protected:
    void SetUp() override {
        ResultFileFixture::SetUp();
        EnsureToolkit();
        CreateMainWindow();
        p::ShowWindow(p::kMainWindow, p::ShowState::Normal);
    }
    void TearDown() override {
        ResultFileFixture::TearDown();
        p::ReleaseToolkit();
    }
    void PostStopClick() {
        // Posted to the main window's queue as a gadget event of the stop button, so it waits
        // there until a running write or read looks for events.
        p::PostEvent({p::EventKind::Gadget, p::kMainWindow, kStopButton, 0, 0});
    }
    // The connection lamp is the icon in the identity field of the status line.
    int Lamp() const { return p::StatusIcon(p::kMainWindow, kStatusIdentity); }
    void ExpectIdleButtons() {
        EXPECT_TRUE(p::IsControlEnabled(kRunFieldButton));
        EXPECT_FALSE(p::IsControlEnabled(kStopButton));
    }
};

TEST_F(RunFeedbackTest, AWriteLeavesTheLampConnectedAndTheRunButtonUsable) {
    Connect("CREATE TABLE t(k INTEGER, v TEXT);" + NumberedRows("t", 300));
    // A valid query and a misspelled one both end without a box, with the lamp on connected and
    // the buttons back at idle.
    for (const char* sql : {"SELECT k, v FROM t", "SELEC k FROM t"}) {
        SCOPED_TRACE(sql);
        WriteRunResult(sql, RunWindow::Main);
        EXPECT_TRUE(dialogs.requests.empty());
        EXPECT_EQ(Lamp(), kImageLampConnected);
        ExpectIdleButtons();
    }
    // Without a connection the lamp stays as it was.
    CloseDatabaseConnection();
    const int lamp = Lamp();
    // Without a connection the write returns NotConnected and shows nothing: no box, and the lamp
    // stays as it was.
    EXPECT_EQ(WriteRunResult("SELECT 1", RunWindow::Main).outcome, WriteOutcome::NotConnected);
    EXPECT_EQ(Lamp(), lamp);
    EXPECT_TRUE(dialogs.requests.empty());
}

TEST_F(RunFeedbackTest, FileThatCannotBeMadeOrOpenedIsToldInABox) {
    Connect("CREATE TABLE t(k INTEGER); INSERT INTO t VALUES (1);");
    // Each path fails twice in turn: the write cannot create the file and the following read
    // cannot open it, giving two error boxes per path.
    const std::vector<std::string> paths = UnusablePaths();
    for (const std::string& target : paths) {
        SCOPED_TRACE(target);
        dialogs.requests.clear();
        SetResultFilePath(target);
        EXPECT_EQ(WriteRunResult("SELECT k FROM t", RunWindow::Main).outcome,
                  WriteOutcome::FileFailed);
        EXPECT_EQ(ReadRunResult(RunWindow::Main), std::nullopt);
        ASSERT_EQ(dialogs.requests.size(), 2u);
        EXPECT_EQ(
            dialogs.Texts(),
            (Texts{"Die temporäre Datei '" + target + "' konnte nicht erstellt werden!",
                   "Die temporäre Ergebnisdatei '" + target + "' konnte nicht geöffnet werden!"}));
        EXPECT_EQ(dialogs.requests[0].icon, p::MessageIcon::Error);
        EXPECT_EQ(dialogs.requests[1].icon, p::MessageIcon::Error);
        // A file failure does not touch the connection, so the lamp stays connected.
        EXPECT_EQ(Lamp(), kImageLampConnected);
    }
    // An unrelated file in the same folder keeps its contents through all the failed attempts.
    EXPECT_EQ(ReadBytes(dir / "fremd.txt"), "fremde Daten");
}

TEST_F(RunFeedbackTest, FileCutShortByAFullDiskIsToldInABox) {
    Connect("CREATE TABLE t(k INTEGER, v TEXT);" + NumberedRows("t", 3000));
    {
        // Capping the file size at 8192 bytes cuts the 3000-row write short. The write reports no
        // rows and gives the same single box as a file that could not be made.
        FileSizeLimit limit(8192);
        EXPECT_EQ(WriteRunResult("SELECT k, v FROM t", RunWindow::Main).rows, 0);
    }
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].text,
              "Die temporäre Datei '" + path + "' konnte nicht erstellt werden!");
    EXPECT_EQ(Lamp(), kImageLampConnected);
}

TEST_F(RunFeedbackTest, StopClickEndsAMainWindowRunAtItsFirstProgressPoint) {
    Connect("CREATE TABLE t(k INTEGER, v TEXT);" + NumberedRows("t", 1000));
    struct Case {
        RunWindow window;
        int rows;
    };
    // The message window has no stop: the same click is only consumed.
    for (const Case& c : {Case{RunWindow::Main, 201}, Case{RunWindow::Message, 1000}}) {
        // Another event ahead of the click must not hide it.
        p::PostEvent({p::EventKind::Gadget, p::kMainWindow, kQuerySelector, 0, 0});
        PostStopClick();
        // In the main window the stop is seen at the first progress point, by which 201 rows are
        // in the file; the message window writes all 1000.
        EXPECT_EQ(WriteRunResult("SELECT k FROM t ORDER BY k", c.window).rows, c.rows);
        // The file starts with the written row count as four bytes, so the count matches the rows
        // actually written, not the rows the query had.
        EXPECT_EQ(FileBytes().substr(0, 4), Int32Bytes(c.rows));
        // Both posted events are taken off the queue, the selector event included.
        EXPECT_EQ(p::TakeEvent().kind, p::EventKind::None);
    }
    ExpectIdleButtons();
    // The message field is reset to a single space after the run.
    EXPECT_EQ(p::StatusText(p::kMainWindow, kStatusMessage), " ");
}

TEST_F(RunFeedbackTest, ReadShowsTheShareOfTheAnnouncedRowsAndStopsOnAClick) {
    Texts lines{"k"};
    for (int row = 0; row < 1000; ++row) {
        lines.push_back(std::to_string(row));
    }
    // The file announces 1000 rows of one column, with the header line "k" and the keys 0 to 999.
    WriteBytes(path, ResultFileBytes(1000, 1, lines));
    ASSERT_EQ(ReadRunResult(RunWindow::Main)->rows.size(), 1000u);
    // The last progress point is row 900; the reader leaves it standing.
    EXPECT_EQ(p::StatusText(p::kMainWindow, kStatusProgress), "90% ");
    EXPECT_EQ(p::StatusText(p::kMainWindow, kStatusMessage), " Ergebnismenge wird eingelesen");
    ExpectIdleButtons();
    // The click is seen after the first row.
    PostStopClick();
    const std::optional<ResultSet> stopped = ReadRunResult(RunWindow::Main);
    ASSERT_EQ(stopped->rows.size(), 1u);
    EXPECT_EQ(stopped->rows[0].key, "0");
    // The stopped read used the click up, so reading again returns all 1000 rows.
    EXPECT_EQ(ReadRunResult(RunWindow::Main)->rows.size(), 1000u);
}

TEST_F(RunFeedbackTest, ConnectionFailuresAreToldInBoxesAndTheLampShowsTheState) {
    MakeSqliteSource("Ergebnisse", "test.db", "CREATE TABLE t(k INTEGER);");
    // A name with no matching data source makes opening fail, while the driver environment itself
    // still starts.
    Settings().DBName = "Gibt es nicht";
    ASSERT_TRUE(InitDatabaseEnvironmentOrTell());
    // With no connection open, closing fails and gives the first box.
    EXPECT_FALSE(CloseDatabaseConnectionOrTell());
    // The toggle tries to open the unknown source and gives the second box, naming the source.
    ToggleConnection();
    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.requests[0].text, "Die Datenbankverbindung kann nicht geschlossen werden");
    EXPECT_EQ(dialogs.requests[1].text,
              "Die Datenbankverbindung kann nicht geöffnet werden: Gibt es nicht");
    // The driver manager's reason goes into the box's details.
    EXPECT_EQ(dialogs.requests[1].detail, LastDatabaseError());
    EXPECT_NE(dialogs.requests[1].detail.find("Data source name not found"), std::string::npos);
    for (const p::DialogRequest& box : dialogs.requests) {
        EXPECT_EQ(box.icon, p::MessageIcon::Error);
        EXPECT_EQ(box.buttons, p::MessageButtons::Ok);
    }
    // After the failed open the lamp is off and the connection menu item is unchecked.
    EXPECT_EQ(Lamp(), kImageLampOff);
    EXPECT_FALSE(p::IsMenuItemChecked(p::kMainWindow, kMenuConnection));

    // With the name of the source made above, toggling connects, and toggling again disconnects;
    // neither step adds a box.
    Settings().DBName = "Ergebnisse";
    ToggleConnection();
    EXPECT_TRUE(Connected());
    EXPECT_EQ(Lamp(), kImageLampConnected);
    EXPECT_TRUE(p::IsMenuItemChecked(p::kMainWindow, kMenuConnection));
    EXPECT_EQ(p::StatusText(p::kMainWindow, kStatusMessage), " Zur Datenbank verbunden");
    ToggleConnection();
    EXPECT_FALSE(Connected());
    EXPECT_EQ(Lamp(), kImageLampOff);
    EXPECT_EQ(dialogs.requests.size(), 2u);
}

}  // namespace
}  // namespace quarnel::testing
