/*
 * Runs SQL from the query field against SQLite, PostgreSQL and MariaDB and checks the result list,
 * status text and result file. Begin selects the backend, raises the row limit, turns off the quit
 * question, saves the settings, starts the program and requires a connection. RunField sets the
 * text and releases F8, handled in one loop pass. FieldQueryTest calls Begin per backend in SetUp,
 * FieldQueryServerTest only on the server backends, and FieldButtonsTest fixes SQLite for the copy
 * and run buttons.
 */
#include "app/field_query.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/event_loop.h"
#include "config/settings.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "core/status_line.h"
#include "db/database_connection.h"
#include "db/result_file.h"
#include "db/result_set.h"
#include "platform/os.h"
#include "platform/stream_file.h"
#include "platform/toolkit.h"
#include "support/program.h"
#include "support/server.h"
#include "ui/settings_window.h"

namespace quarnel::testing {
namespace {

namespace p = platform;

using Texts = std::vector<std::string>;

// Name of the data source handed to UseBackend together with the feld.db file.
constexpr const char* kSource = "Feld";

// The program started on a data source of the chosen kind, with the query
// field run as a user runs it.
class FieldQueryBase : public BackendTest {
protected:
    // Returns early when UseBackend skipped the test or failed fatally, so nothing runs on a
    // missing source. MaxNumRows of 100000 lets the 100000-row run fit under the limit.
    // AskBeforeQuit 0 lets Stop end the program without a queued answer.
    void Begin(const std::string& backend) {
        backend_ = backend;
        UseBackend(backend, kSource, "feld.db");
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ProgramSettings& s = Settings();
        s.MaxNumRows = 100000;
        s.FeedbackFromRowxOn = 100;
        s.AskBeforeQuit = 0;
        s.AutoColumnWidth = 1;
        // Saved before Start, so the started program reads these values.
        ASSERT_TRUE(SaveSettings());
        ASSERT_EQ(Start(), StartOutcome::Run);
        ASSERT_TRUE(Connected());
        dialogs.requests.clear();
    }
    bool IsPostgres() const { return backend_ == kPostgres; }
    bool IsMariaDB() const { return backend_ == kMariaDB; }

    // Fails the test with the driver's error text when setup SQL fails.
    static void Exec(const std::string& sql) {
        ASSERT_TRUE(ExecuteQuery(sql)) << LastDatabaseError();
    }
    // The field's text, F8 released in it, and one pass of the event loop.
    static void RunField(const std::string& sql) {
        p::SetControlText(kQueryField, sql);
        PressF8();
    }
    // Drains the queue first, so the single pass handles this release. The pass must return true,
    // meaning the program keeps running.
    static void PressF8() {
        p::DrainEvents();
        p::SimulateKeyRelease(kQueryField, p::kKeyF8);
        ASSERT_TRUE(RunEventLoopPass(0));
    }
    // Column 0 is the row-number column, so data cells start at index 1.
    static Texts ListRow(int row) {
        Texts cells;
        for (int column = 0; column < p::ListColumnCount(kResultList); ++column) {
            cells.push_back(p::ListCell(kResultList, row, column));
        }
        return cells;
    }
    static Texts ListTitles() {
        Texts titles;
        for (int column = 0; column < p::ListColumnCount(kResultList); ++column) {
            titles.push_back(p::ListColumnTitle(kResultList, column));
        }
        return titles;
    }
    static std::string Status() { return p::StatusText(p::kMainWindow, kStatusMessage); }
    // Yields rows numbered 1 to rows with text 'Wert n'. It uses generate_series on PostgreSQL,
    // the seq_1_to_N table on MariaDB, and a recursive CTE otherwise. For rows = 3 this gives (1,
    // 'Wert 1') through (3, 'Wert 3').
    std::string ManyRowsSql(int rows) const {
        const std::string n = std::to_string(rows);
        if (IsPostgres()) {
            return "SELECT x, 'Wert ' || x FROM generate_series(1, " + n + ") AS x";
        }
        if (IsMariaDB()) {
            return "SELECT seq, CONCAT('Wert ', seq) FROM seq_1_to_" + n;
        }
        return "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " + n +
               ") SELECT x, 'Wert ' || x FROM n";
    }

    std::string backend_;
};

class FieldQueryTest : public FieldQueryBase, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        FieldQueryBase::SetUp();
        Begin(GetParam());
    }
};

// The name generator uses the backend string as the test name suffix.
INSTANTIATE_TEST_SUITE_P(Backends, FieldQueryTest, ::testing::Values(kSqlite, kPostgres, kMariaDB),
                         [](const auto& info) { return info.param; });

TEST_P(FieldQueryTest, ListsTheRowsWithNumbersAndShading) {
    Exec("CREATE TABLE kunden (id INTEGER, name TEXT)");
    Exec("INSERT INTO kunden VALUES (1, 'Anna'), (2, 'Bernd'), (3, 'Jörg')");
    RunField("select id, name from kunden order by id");
    EXPECT_EQ(ListTitles(), (Texts{"#", "id", "name"}));
    ASSERT_EQ(p::ListRowCount(kResultList), 3);
    EXPECT_EQ(ListRow(0), (Texts{"1", "1", "Anna"}));
    EXPECT_EQ(ListRow(2), (Texts{"3", "3", "Jörg"}));
    // Shading alternates: row 0 gets 0xEEEEEE and row 1 gets -1.
    EXPECT_EQ(p::ListRowColor(kResultList, 0), 0xEEEEEE);
    EXPECT_EQ(p::ListRowColor(kResultList, 1), -1);
    EXPECT_EQ(Status(), " 3 Zeilen angezeigt");
    EXPECT_TRUE(dialogs.requests.empty());
    // Each process has a result file of its own.
    EXPECT_EQ(App().ResultFilePath,
              p::PrivateTempDir() + "Quarnel-" + std::to_string(p::ProcessId()) + ".tmp");
    EXPECT_TRUE(std::filesystem::exists(App().ResultFilePath));
}

TEST_P(FieldQueryTest, SelectedLineRunsAlone) {
    p::SetControlText(kQueryField, "select 1 as eins\nselect 2 as zwei");
    // "select 1 as eins\n" is 17 characters, so 17 starts the second line and 33 = 17 + 16 ends
    // it; only that line runs.
    p::SetSelection(kQueryField, 17, 33);
    PressF8();
    EXPECT_EQ(ListTitles(), (Texts{"#", "zwei"}));
    EXPECT_EQ(ListRow(0), (Texts{"1", "2"}));
}

// A failed statement fills one row under the title Fehler! with the driver's text. That row counts
// as a shown row and raises no dialog.
TEST_P(FieldQueryTest, SyntaxErrorShowsTheDriverTextUnderFehler) {
    RunField("selec 1");
    EXPECT_EQ(ListTitles(), (Texts{"#", "Fehler!"}));
    ASSERT_EQ(p::ListRowCount(kResultList), 1);
    ASSERT_FALSE(LastDatabaseError().empty());
    EXPECT_EQ(ListRow(0), (Texts{"1", LastDatabaseError()}));
    EXPECT_EQ(Status(), " 1 Zeilen angezeigt");
    EXPECT_TRUE(dialogs.requests.empty());
}

// A statement without rows clears the list and reports 0 rows. The following select proves the
// update was applied.
TEST_P(FieldQueryTest, UpdateRunsAndShowsNoRows) {
    Exec("CREATE TABLE kunden (id INTEGER, name TEXT)");
    Exec("INSERT INTO kunden VALUES (1, 'Anna'), (2, 'Bernd')");
    RunField("select id from kunden");
    ASSERT_EQ(p::ListRowCount(kResultList), 2);
    RunField("update kunden set name = 'Neu'");
    EXPECT_EQ(p::ListRowCount(kResultList), 0);
    EXPECT_EQ(Status(), " 0 Zeilen angezeigt");
    RunField("select distinct name from kunden");
    EXPECT_EQ(ListRow(0), (Texts{"1", "Neu"}));
}

// With a limit of 100 and 150 rows, the list stops at 100 and the status adds the limit warning.
TEST_P(FieldQueryTest, RowLimitIsToldInTheStatus) {
    Settings().MaxNumRows = 100;
    RunField(ManyRowsSql(150));
    EXPECT_EQ(p::ListRowCount(kResultList), 100);
    EXPECT_EQ(Status(),
              " 100 Zeilen angezeigt. Zeilenanzahl ist limitiert, ggf. sind mehr Datensätze "
              "vorhanden!");
}

// One row combining a 5000-character value, a column name at the backend's name limit, NULL, an
// empty string, LF, CRLF, an escape byte and 300 data columns.
TEST_P(FieldQueryTest, ValuesAndNamesArriveExactly) {
    std::string long_value;
    for (int i = 0; i < 5000; ++i) {
        // Cycles through 23 letters, 'a' to 'w', so the value is not one repeated character.
        long_value.push_back(static_cast<char>('a' + i % 23));
    }
    // PostgreSQL cuts names at 63 bytes, MariaDB at 255 characters.
    const std::string long_name(IsPostgres() ? 63 : IsMariaDB() ? 255 : 4095, 'N');
    const std::string esc(1, '\x1B');
    // The field holds line feeds only; a carriage return comes from the data.
    // MariaDB's CHAR(n) alone is a byte string; || is OR there.
    const std::string crlf = IsPostgres()  ? "'c' || chr(13) || chr(10) || 'd'"
                             : IsMariaDB() ? "CONCAT('c', CHAR(13, 10 USING utf8mb4), 'd')"
                                           : "'c' || char(13) || char(10) || 'd'";
    std::string sql = "select '" + long_value + "' as \"" + long_name +
                      "\", null as n, '' as e, 'a\nb' as lf, " + crlf + " as crlf, 'x" + esc +
                      "y' as esc";
    // Columns 6 to 299 add 294 to the six above, giving 300 data columns; with the # column the
    // list has 301.
    for (int column = 6; column < 300; ++column) {
        sql += ", " + std::to_string(column) + " as c" + std::to_string(column);
    }
    RunField(sql);
    ASSERT_EQ(p::ListColumnCount(kResultList), 301);
    EXPECT_EQ(p::ListColumnTitle(kResultList, 1), long_name);
    EXPECT_EQ(p::ListColumnTitle(kResultList, 300), "c299");
    const Texts row = ListRow(0);
    EXPECT_EQ(row[1], long_value);
    // NULL and the empty string both show as empty cells.
    EXPECT_EQ(row[2], "");
    EXPECT_EQ(row[3], "");
    EXPECT_EQ(row[4], "a\nb");
    EXPECT_EQ(row[5], "c\r\nd");
    EXPECT_EQ(row[6], "x" + esc + "y");
    EXPECT_EQ(row[300], "299");
}

// The stop click fires when the list reaches 1000 rows. The list ends there, the status says the
// read was stopped by hand, the progress part resets to one space, and the buttons return to idle.
TEST_P(FieldQueryTest, StopClickDuringA100000RowRunStopsTheList) {
    p::SimulateDuringListFill(kResultList, 1000, [] { p::SimulateClick(kStopButton); });
    RunField(ManyRowsSql(100000));
    // The stop ends the list, not the read: the result holds every row.
    EXPECT_EQ(ReadResultFile(App().ResultFilePath)->rows.size(), 100000u);
    EXPECT_EQ(p::ListRowCount(kResultList), 1000);
    EXPECT_EQ(ListRow(999), (Texts{"1000", "1000", "Wert 1000"}));
    EXPECT_EQ(Status(), " 1000 Zeilen angezeigt (Einlesen wurde manuell abgebrochen)");
    EXPECT_EQ(p::StatusText(p::kMainWindow, kStatusProgress), " ");
    EXPECT_TRUE(p::IsControlEnabled(kRunFieldButton));
    EXPECT_FALSE(p::IsControlEnabled(kStopButton));
}

// A second F8 during the fill, at row 500 and at the last row, must neither restart the run nor
// stay queued for later.
TEST_P(FieldQueryTest, SecondF8DuringARunStartsNothing) {
    // In the middle of the list and with its last row.
    for (const int rows_at_key : {500, 1000}) {
        p::SimulateDuringListFill(kResultList, rows_at_key,
                                  [] { p::SimulateKeyRelease(kQueryField, p::kKeyF8); });
        RunField(ManyRowsSql(1000));
        EXPECT_EQ(p::ListRowCount(kResultList), 1000);
        EXPECT_EQ(Status(), " 1000 Zeilen angezeigt");
        // A key left over from the run would run this text on the next pass.
        p::SetControlText(kQueryField, "select 'zweiter Lauf' as z");
        // This pass would run the new text if the earlier F8 had been kept. The unchanged 1000
        // rows show it was dropped.
        ASSERT_TRUE(RunEventLoopPass(0));
        EXPECT_EQ(p::ListRowCount(kResultList), 1000) << rows_at_key;
    }
}

// After the connection menu item disconnects, F8 clears both rows and columns and reports the
// missing connection in the status, not in a dialog.
TEST_P(FieldQueryTest, WithoutConnectionTheOldRowsGo) {
    RunField("select 1 as eins");
    ASSERT_EQ(p::ListRowCount(kResultList), 1);
    MenuCommand(kMenuConnection);
    ASSERT_FALSE(Connected());
    PressF8();
    EXPECT_EQ(p::ListRowCount(kResultList), 0);
    EXPECT_EQ(p::ListColumnCount(kResultList), 0);
    EXPECT_EQ(Status(), " Keine Datenbankverbindung!");
    EXPECT_TRUE(dialogs.requests.empty());
}

// Limited to the server backends because its test stops server_.
class FieldQueryServerTest : public FieldQueryTest {};

INSTANTIATE_TEST_SUITE_P(Server, FieldQueryServerTest, ::testing::Values(kPostgres, kMariaDB),
                         [](const auto& info) { return info.param; });

TEST_P(FieldQueryServerTest, StoppedServerGivesTheErrorRowAndTheProgramStaysUp) {
    RunField("select 1 as eins");
    ASSERT_EQ(ListRow(0), (Texts{"1", "1"}));
    // With the server stopped, the next query fails like bad SQL: an error row, a one-row status,
    // and a following pass that still returns true.
    server_->Stop();
    RunField("select 2 as zwei");
    EXPECT_EQ(ListTitles(), (Texts{"#", "Fehler!"}));
    ASSERT_EQ(p::ListRowCount(kResultList), 1);
    EXPECT_FALSE(ListRow(0)[1].empty());
    EXPECT_EQ(Status(), " 1 Zeilen angezeigt");
    EXPECT_TRUE(RunEventLoopPass(0));
}

// The copy and run-field buttons, on SQLite alone: no data source kind
// changes what they do.
class FieldButtonsTest : public FieldQueryBase {
protected:
    void SetUp() override {
        FieldQueryBase::SetUp();
        Begin(kSqlite);
    }
    // Sends a Gadget event for the control id to the main window and returns whether the loop
    // keeps running.
    bool Click(int id) { return Pass({p::EventKind::Gadget, p::kMainWindow, id, 0, 0}); }
};

// With App().NoActiveQueries at 1, copying shows a warning and leaves the field text untouched.
TEST_F(FieldButtonsTest, CopyWithoutActiveQueryWarnsAndLeavesTheField) {
    p::SetControlText(kQueryField, "select 1");
    ASSERT_EQ(App().NoActiveQueries, 1);
    Click(kCopyQueryButton);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].text,
              "Es sind keine aktiven Abfragen vorhanden!\n"
              "Bitte in den Einstellungen Abfragen erstellen und aktivieren.");
    EXPECT_EQ(dialogs.requests[0].icon, p::MessageIcon::Warning);
    EXPECT_EQ(p::ControlText(kQueryField), "select 1");
}

TEST_F(FieldButtonsTest, CopyPutsTheSelectedQueryIntoTheFieldAndTheButtonRunsIt) {
    // Query 2 is activated, and UpdateNoActiveQueries recomputes the count so copying is allowed.
    // Parts x, empty, leer and "x IS NULL\r\nOR x > 0" become "Select x\nFrom leer\nWhere x IS
    // NULL\nOR x > 0": the empty part adds no line and CRLF becomes LF.
    Settings().queries[2].QueryActive = 1;
    SetQueryTexts(2, "x", "", "leer", "x IS NULL\r\nOR x > 0");
    UpdateNoActiveQueries();
    SetSelectedQuery(2);
    p::SetControlText(kQueryField, "");
    // Disabled first, so the check below proves copying enables it.
    p::SetControlEnabled(kRunFieldButton, false);
    Click(kCopyQueryButton);
    EXPECT_TRUE(dialogs.requests.empty());
    EXPECT_EQ(p::ControlText(kQueryField), "Select x\nFrom leer\nWhere x IS NULL\nOR x > 0");
    EXPECT_TRUE(p::IsControlEnabled(kRunFieldButton));
    Exec("INSERT INTO leer VALUES (7)");
    Click(kRunFieldButton);
    EXPECT_EQ(ListTitles(), (Texts{"#", "x"}));
    EXPECT_EQ(ListRow(0), (Texts{"1", "7"}));
}

// Stop deletes the result file of this process.
TEST_F(FieldButtonsTest, ShutdownRemovesTheResultFile) {
    RunField("select 1 as eins");
    const std::string path = App().ResultFilePath;
    ASSERT_TRUE(std::filesystem::exists(path));
    Stop();
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace quarnel::testing
