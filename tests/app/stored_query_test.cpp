/*
 * Drives the whole program through its stored-query runs on SQLite, PostgreSQL and MariaDB
 * sources. A base fixture writes settings with two queries over a small posten table, starts the
 * program, then creates and fills the table through the program's own connection. It also offers
 * helpers that post gadget, menu and close events or simulated real input. Tests start runs from
 * the run button, the tray menu, the message window's rerun button or the automatic path. They
 * check the result list, status lines, dialog requests, the property store file and the run
 * history. A mark made in the property panel reaches the store only when OK closes the window, and
 * later runs read the store back to hide records.
 */
#include "app/stored_query.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/event_loop.h"
#include "config/settings.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "core/status_line.h"
#include "db/database_connection.h"
#include "db/result_set.h"
#include "platform/os.h"
#include "platform/toolkit.h"
#include "records/run_history.h"
#include "support/desktop.h"
#include "support/program.h"
#include "support/server.h"
#include "ui/connection_state.h"
#include "ui/history_window.h"
#include "ui/message_window.h"
#include "ui/settings_window.h"
#include "ui/tray.h"

namespace quarnel::testing {
namespace {

namespace fs = std::filesystem;
namespace p = platform;
using p::EventKind;

using Texts = std::vector<std::string>;

// Name of the data source that UseBackend sets up; the reconnect-failure status text in the
// restart test must contain it.
constexpr const char* kSource = "Posten";
// Store of record marks: one bracketed section per key with CRLF line ends. Tests read it after OK
// and also write it directly so that keys are hidden before a run.
constexpr const char* kStore = "Quarnel-Property.txt";

// The program on a data source of the chosen kind with two stored queries:
// slot 0 lists the open items, slot 1 the done ones.
class StoredQueryBase : public BackendTest {
protected:
    // Settings are changed in memory and written by SaveSettings before Start, so the started
    // program reads them. The table is created only after the connection is up, because Exec goes
    // through the program's connection. A return here does not end the test, so tests that can be
    // skipped check IsSkipped again.
    void Begin(const std::string& backend) {
        backend_ = backend;
        UseBackend(backend, kSource, "posten.db");
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ProgramSettings& s = Settings();
        s.MaxNumRows = 1000;
        s.FeedbackFromRowxOn = 100;
        s.AskBeforeQuit = 0;
        SetQuery(0, "Offene Posten", "Neue offene Posten!", "id", "name, betrag",
                 "erledigt = 0 ORDER BY id");
        SetQuery(1, "Erledigte Posten", "Erledigt:", "id", "name", "erledigt = 1 ORDER BY id");
        ASSERT_TRUE(SaveSettings());
        ASSERT_EQ(Start(), StartOutcome::Run);
        ASSERT_TRUE(Connected());
        Exec(
            "CREATE TABLE posten (id INTEGER, name VARCHAR(40), betrag INTEGER, "
            "erledigt INTEGER)");
        // Rows 1 to 3 have erledigt 0 and row 4 has erledigt 1, so query 0 lists keys 1, 2 and 3
        // and query 1 lists key 4 alone.
        Exec(
            "INSERT INTO posten VALUES (1, 'Anna', 10, 0), (2, 'Bernd', 20, 0), "
            "(3, 'Jörg', 30, 0), (4, 'Dora', 40, 1)");
        // Drops the dialog requests that setup left, so each test's checks of dialogs.requests see
        // only its own.
        dialogs.requests.clear();
    }
    // The table is always posten. UpdateNoActiveQueries follows each change so that the
    // active-query count the run guard reads matches the slots.
    static void SetQuery(int slot, const std::string& description, const std::string& message,
                         const std::string& key, const std::string& others,
                         const std::string& where) {
        SetActiveQuery(slot, description, message, {key, others, "posten", where});
        UpdateNoActiveQueries();
    }
    // The ASSERT returns only from this helper, not from the test. The failure message carries the
    // database error. The result is closed even for statements that return no rows.
    static void Exec(const std::string& sql) {
        ASSERT_TRUE(ExecuteQuery(sql)) << LastDatabaseError();
        CloseQueryResult();
    }
    // Real input into a list, then the loop's passes take what it queued.
    static void DoubleClick(int list, int row) {
        // Pending events are drained first so that the passes handle only this double click and
        // the events it queues. The fixed four passes give those follow-up events their turn.
        p::DrainEvents();
        p::SimulateDoubleClick(list, row);
        for (int pass = 0; pass < 4; ++pass) {
            RunEventLoopPass(0);
        }
    }
    // The default type is a plain change; list selections pass kGadgetSelectionChange instead.
    bool Message(int id, int type = p::kGadgetChanged) {
        return Pass({EventKind::Gadget, p::kMessageWindow, id, type, 0});
    }
    // Posts the same event the main window's run button gives, so the selected query runs as a
    // manual run.
    bool ClickRun() { return Pass({EventKind::Gadget, p::kMainWindow, kRunSelectedButton, 0, 0}); }
    // The mode is switched off again so later manual clicks in the test run outside it. The guard
    // test shows that an automatic run outside the mode does nothing.
    static void AutomaticRunOf(int slot) {
        SetAutomaticMode(1);
        SetDueQuery(slot);
        RunStoredQuery(slot, true);
        SetAutomaticMode(0);
    }
    // Selects a listed record and flips one of its properties in the panel.
    void Mark(int row, int property_row) {
        // The selection is set before the selection-change event, so the window fills the property
        // panel for that row. In these tests property row 0 shows the key, row 1 is "Gelöscht" and
        // row 4 is "Wenn verändert".
        p::SetControlState(kMessageResultList, row);
        Message(kMessageResultList, p::kGadgetSelectionChange);
        DoubleClick(kMessagePropertyList, property_row);
    }
    // A column whose value takes the server `seconds` to give.
    std::string Sleeping(const std::string& seconds) const {
        // pg_sleep returns void, so it is cast to text to serve as a result column. The SQLite
        // backend has no branch here, and only the server suites call it.
        return backend_ == kPostgres ? "pg_sleep(" + seconds + ")::text" : "SLEEP(" + seconds + ")";
    }
    static std::string MainStatus() { return p::StatusText(p::kMainWindow, kStatusMessage); }
    static std::string MessageStatus() { return p::StatusText(p::kMessageWindow, kStatusMessage); }
    // Column 1 of the result list holds the key; rows are read in list order.
    static Texts ListedKeys() {
        Texts keys;
        for (int row = 0; row < p::ListRowCount(kMessageResultList); ++row) {
            keys.push_back(p::ListCell(kMessageResultList, row, 1));
        }
        return keys;
    }

    // Set by Begin and read by Sleeping to pick the SQL for the backend.
    std::string backend_;
};

class StoredQueryTest : public StoredQueryBase, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        StoredQueryBase::SetUp();
        Begin(GetParam());
    }
};

// The name generator uses the backend string itself as the test name suffix.
INSTANTIATE_TEST_SUITE_P(Backends, StoredQueryTest, ::testing::Values(kSqlite, kPostgres, kMariaDB),
                         [](const auto& info) { return info.param; });

TEST_P(StoredQueryTest, RunButtonOpensTheWindowAndADeletedMarkHoldsOnTheNextRun) {
    ClickRun();
    ASSERT_TRUE(p::IsWindowOpen(p::kMessageWindow));
    EXPECT_EQ(p::WindowTitle(p::kMessageWindow), "Meldung");
    EXPECT_EQ(p::ControlText(kMessageText), "Neue offene Posten!");
    // Three open rows are shown and none are hidden, because the store does not exist yet.
    EXPECT_EQ(MessageStatus(), " 3 angezeigt, 0 versteckt");
    EXPECT_EQ(ListedKeys(), (Texts{"1", "2", "3"}));
    // The main window stays disabled while the message window is open, and OK enables it again.
    EXPECT_FALSE(p::IsWindowEnabled(p::kMainWindow));
    EXPECT_EQ(MainStatus(), " Die zuletzt ausgeführte Abfrage war '001: Offene Posten'");
    EXPECT_TRUE(dialogs.requests.empty());

    Mark(1, 1);  // "Gelöscht" of Bernd
    Message(kMessageOkButton);
    EXPECT_FALSE(p::IsWindowOpen(p::kMessageWindow));
    EXPECT_TRUE(p::IsWindowEnabled(p::kMainWindow));
    // Only the marked record is written. Its section is its key, Field0 and Field1 hold the name
    // and betrag columns, and Checksum is computed over those two values.
    EXPECT_EQ(ReadBytes(kStore),
              "[2]\r\nField0 = Bernd\r\nField1 = 20\r\nDeleted = 1\r\n"
              "NoNotification = 0\r\nVisibleTill = 31.12.2034\r\n"
              "IfChanged = 0\r\nChecksum = " +
                  std::to_string(ComputedChecksumOf({"Bernd", "20"})) + "\r\n");

    // The second run reads the Deleted mark for key 2, leaves it out of the list and counts it as
    // hidden.
    ClickRun();
    EXPECT_EQ(ListedKeys(), (Texts{"1", "3"}));
    EXPECT_EQ(MessageStatus(), " 2 angezeigt, 1 versteckt");

    // "Alles zeigen" and "?" reach the window.
    p::SetControlState(kMessageShowAllBox, 1);
    // The box's state is set before the event, because the handler reads it from the control.
    Message(kMessageShowAllBox);
    EXPECT_EQ(ListedKeys(), (Texts{"1", "2", "3"}));
    dialogs.requests.clear();
    Message(kMessageHelpButton);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    // rfind with position 0 equals 0 only when the help text starts with that heading.
    EXPECT_EQ(dialogs.requests[0].text.rfind("Eigenschaften von Datensätzen:\r\n", 0), 0u);
}

TEST_P(StoredQueryTest, ChangedContentShowsARecordMarkedWennVerändertAgain) {
    ClickRun();
    // Marks "Wenn verändert" on key 1, so key 1 is hidden only while its column values still match
    // the stored checksum.
    Mark(0, 4);  // "Wenn verändert" of Anna
    Message(kMessageOkButton);
    ClickRun();
    EXPECT_EQ(ListedKeys(), (Texts{"2", "3"}));
    Message(kMessageOkButton);
    // Changing betrag for key 1 from 10 to 11 changes the values the checksum covers, so the next
    // run shows key 1 again and counts no record as hidden.
    Exec("UPDATE posten SET betrag = 11 WHERE id = 1");
    ClickRun();
    EXPECT_EQ(ListedKeys(), (Texts{"1", "2", "3"}));
    EXPECT_EQ(MessageStatus(), " 3 angezeigt, 0 versteckt");
}

// Every outcome of the three kinds of run: what the user is told by box and
// status line.
TEST_P(StoredQueryTest, OutcomesAreToldAsEachKindOfRunTellsThem) {
    // Manual posts the run button event, Automatic calls RunStoredQuery in the automatic mode with
    // slot 0 due, and Rerun posts the message window's rerun button event.
    enum Kind { Manual, Automatic, Rerun };
    struct Case {
        const char* name;
        std::function<void()> arrange;
        Kind kind;
        std::string box;  // "" for none; "*" for the failure text
        p::MessageIcon icon;
        std::string status;
    };
    // Each arranger makes one failure. no_rows uses a clause that is never true, all_hidden
    // deletes all three open keys in the store, broken points query 0 at a table that does not
    // exist, offline drops the connection, and no_file moves the result file into a folder that
    // does not exist.
    const auto no_rows = [] { Settings().queries[0].Wherestring = "1 = 0"; };
    const auto all_hidden = [] {
        WriteBytes(kStore, "[1]\r\nDeleted = 1\r\n[2]\r\nDeleted = 1\r\n[3]\r\nDeleted = 1\r\n");
    };
    const auto broken = [] { Settings().queries[0].Fromstring = "fehlt"; };
    const auto offline = [] { ToggleConnection(); };
    // Kept so that each case can put the result file back after no_file moved it.
    const std::string result_path = App().ResultFilePath;
    const auto no_file = [] { SetResultFilePath("/nonexistent/Quarnel.tmp"); };
    const std::string file_text =
        "Die temporäre Datei '/nonexistent/Quarnel.tmp' konnte nicht erstellt werden!";
    const std::string file_failed = " Die Abfrage ist fehlgeschlagen: " + file_text;
    const std::string final_status = " Die zuletzt ausgeführte Abfrage war '001: Offene Posten'";
    const std::string offline_text = "Die Abfrage ist fehlgeschlagen: Keine Datenbankverbindung!";
    using I = p::MessageIcon;
    // Automatic runs raise no box of their own for empty, hidden, broken or offline runs, while
    // the result file writer's box appears in every mode.
    const Case cases[] = {
        {"keine Zeilen", no_rows, Manual, "Die Abfrage brachte kein Ergebnis!", I::Information,
         " Die letzte Abfrage brachte kein Ergebnis."},
        {"keine Zeilen", no_rows, Automatic, "", I::Information, final_status},
        {"keine Zeilen", no_rows, Rerun, "Die Abfrage brachte kein Ergebnis!", I::Information,
         " Die letzte Abfrage brachte kein Ergebnis!"},
        {"versteckt", all_hidden, Manual, "Die Abfrage brachte nur versteckte Datensätze!",
         I::Information,
         " Die letzte Abfrage brachte nur versteckte Datensätze. Meldungsfenster wird nicht "
         "geöffnet."},
        {"versteckt", all_hidden, Automatic, "", I::Information,
         " Die letzte Abfrage brachte nur versteckte Datensätze. Meldungsfenster wird nicht "
         "geöffnet."},
        {"versteckt", all_hidden, Rerun, "", I::Information,
         " Die letzte Abfrage hat nur versteckte Datensätze gelesen. Meldungsfenster wird nicht "
         "geöffnet."},
        {"fehlerhaft", broken, Manual, "*", I::Error, "*"},
        {"fehlerhaft", broken, Automatic, "", I::Error, "*"},
        {"fehlerhaft", broken, Rerun, "*", I::Error, "*"},
        {"getrennt", offline, Manual, offline_text, I::Error, " " + offline_text},
        {"getrennt", offline, Automatic, "", I::Error, " " + offline_text},
        {"getrennt", offline, Rerun, offline_text, I::Error, " " + offline_text},
        // The writer tells of the file itself, in both modes; the run adds no box.
        {"ohne Datei", no_file, Manual, file_text, I::Error, file_failed},
        {"ohne Datei", no_file, Automatic, file_text, I::Error, file_failed},
        {"ohne Datei", no_file, Rerun, file_text, I::Error, file_failed},
    };
    // Taken once before the loop, because arrangers edit query 0 and each case must start from the
    // setup definition.
    const QueryDefinition original = Settings().queries[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.kind));
        // Each case resets the query, the store, the result path and the connection, so no case's
        // arrangement carries into the next.
        Settings().queries[0] = original;
        fs::remove(kStore);
        SetResultFilePath(result_path);
        if (!Connected()) {
            ToggleConnection();
        }
        c.arrange();
        // A known text is set first, so a case that leaves the status untouched fails the
        // comparison instead of passing on an earlier case's text.
        SetStatusLine(p::kMainWindow, kStatusMessage, "vorher");
        dialogs.requests.clear();
        switch (c.kind) {
            case Manual:
                ClickRun();
                break;
            case Automatic:
                SetAutomaticMode(1);
                SetDueQuery(0);
                RunStoredQuery(0, true);
                SetAutomaticMode(0);
                break;
            case Rerun:
                Message(kMessageRerunButton);
                break;
        }
        // Built after the run from the error that the run left behind. A "*" in box or status
        // stands for this text.
        const std::string failure = "Die Abfrage ist fehlgeschlagen: " + LastDatabaseError();
        const std::string box = c.box == "*" ? failure : c.box;
        if (box.empty()) {
            // The streamed text is evaluated only when the expectation fails, that is, when a
            // request exists to index.
            EXPECT_TRUE(dialogs.requests.empty()) << dialogs.requests[0].text;
        } else {
            // An ASSERT here ends the whole test, so the remaining cases do not run.
            ASSERT_EQ(dialogs.Texts(), (Texts{box}));
            EXPECT_EQ(dialogs.requests[0].icon, c.icon);
        }
        EXPECT_EQ(MainStatus(), c.status == "*" ? " " + failure : c.status);
        EXPECT_FALSE(p::IsWindowOpen(p::kMessageWindow));
        // Every case, failed ones included, records slot 0 as the last run query.
        EXPECT_EQ(LastRunQuery(), 0);
    }
}

TEST_P(StoredQueryTest, TrayItemAndAktualisierenRunWhileTheWindowIsOpen) {
    ClickRun();
    ASSERT_TRUE(p::IsWindowOpen(p::kMessageWindow));
    // "Sofort abfragen", "Nr. 2: Erledigte Posten".
    MenuCommand(kTrayQueryFirst + 1);
    // Tray query items are numbered from kTrayQueryFirst by slot, so +1 selects slot 1 and runs it
    // at once while the message window stays open.
    EXPECT_EQ(App().SelectedQuery, 1);
    EXPECT_EQ(LastRunQuery(), 1);
    EXPECT_EQ(ListedKeys(), (Texts{"4"}));
    // The window names the query whose rows it lists now.
    EXPECT_EQ(p::ControlText(kMessageText), "Erledigt:");
    EXPECT_EQ(p::StatusText(p::kMessageWindow, kStatusIdentity), "Abfrage: 2");
    EXPECT_TRUE(p::IsWindowOpen(p::kMessageWindow));
    EXPECT_FALSE(p::IsWindowEnabled(p::kMainWindow));
    EXPECT_EQ(MainStatus(), " Die zuletzt ausgeführte Abfrage war '002: Erledigte Posten'");

    // Key 3 becomes done, so a rerun of query 1 lists keys 3 and 4.
    Exec("UPDATE posten SET erledigt = 1 WHERE id = 3");
    Message(kMessageRerunButton);
    EXPECT_EQ(ListedKeys(), (Texts{"3", "4"}));
    // A rerun that finds nothing leaves the window as it was.
    Exec("UPDATE posten SET erledigt = 2");
    // With erledigt 2, no row matches either query.
    dialogs.requests.clear();
    Message(kMessageRerunButton);
    EXPECT_EQ(dialogs.Texts(), (Texts{"Die Abfrage brachte kein Ergebnis!"}));
    EXPECT_EQ(ListedKeys(), (Texts{"3", "4"}));
    EXPECT_TRUE(dialogs.requests.size() == 1 && p::IsWindowOpen(p::kMessageWindow));
}

TEST_P(StoredQueryTest, DoubleClickAndReturnCopyTheKeyOrCallThePlugin) {
    ClickRun();
    // Row 2 holds key 3, and a double click copies its key column to the clipboard.
    DoubleClick(kMessageResultList, 2);
    EXPECT_EQ(p::ClipboardText(), "3");

    // Return acts on the list that has the focus.
    p::SetControlState(kMessageResultList, 0);
    // The list has the focus and row 0 is selected, so Return copies key 1.
    p::SetFocus(kMessageResultList);
    Pass({EventKind::Menu, p::kMessageWindow, kMenuMessageReturn, 0, 0});
    EXPECT_EQ(p::ClipboardText(), "1");
    // With the focus on the OK button, Return neither copies nor closes the window, so the
    // clipboard keeps the text set here.
    p::SetFocus(kMessageOkButton);
    p::SetClipboardText("vorher");
    Pass({EventKind::Menu, p::kMessageWindow, kMenuMessageReturn, 0, 0});
    EXPECT_EQ(p::ClipboardText(), "vorher");
    EXPECT_TRUE(p::IsWindowOpen(p::kMessageWindow));

    // A query of the key column alone hands the plug-in an empty second text.
    Message(kMessageOkButton);
    // OK closes the window first. The example plugin is then copied into the Plugins folder, and
    // the settings select it by file name.
    fs::create_directory("Plugins");
    fs::copy_file(QUARNEL_EXAMPLE_PLUGIN, "Plugins/example_plugin.so");
    Settings().UsePlugin = 1;
    Settings().PluginFile = "example_plugin.so";
    Settings().queries[0].Selectstring2 = "";
    ClickRun();
    // Row 1 is key 2. The log shows the key and then an empty line for the empty second column,
    // and the clipboard stays unchanged because the plugin is called instead of a copy.
    DoubleClick(kMessageResultList, 1);
    EXPECT_EQ(ReadBytes("example-plugin.log"), "DoAction 1 0\n2\n\n");
    EXPECT_EQ(p::ClipboardText(), "vorher");
}

TEST_P(StoredQueryTest, CloseBoxKeepsTheStoreAsItWas) {
    ClickRun();
    // A resize lays the status fields out again.
    const std::vector<int> parts = p::StatusParts(p::kMessageWindow);
    // The part widths are taken before the resize so the test can show that the resize changed
    // them.
    p::SimulateResize(p::kMessageWindow, 900, 400);
    for (int pass = 0; pass < 3; ++pass) {
        RunEventLoopPass(0);
    }
    EXPECT_NE(p::StatusParts(p::kMessageWindow), parts);
    // Marks key 1 as deleted, then closes by the close box. No store file is written, so the next
    // run lists all three keys.
    Mark(0, 1);
    Pass({EventKind::Close, p::kMessageWindow, 0, 0, 0});
    EXPECT_FALSE(p::IsWindowOpen(p::kMessageWindow));
    EXPECT_TRUE(p::IsWindowEnabled(p::kMainWindow));
    EXPECT_FALSE(fs::exists(kStore));
    ClickRun();
    EXPECT_EQ(ListedKeys(), (Texts{"1", "2", "3"}));
}

// The demo of scripts/run as it ships: its settings and its database.
class DemoTest : public ProgramTest {};

TEST_F(DemoTest, RunOpensMeldungAndAMarkIsStoredAsItsGroup) {
    // The shipped settings file is copied into the working folder, and a SQLite source is built
    // from the shipped SQL.
    const fs::path demo = fs::path(QUARNEL_SOURCE_DIR) / "demo";
    fs::copy_file(demo / "Quarnel.ini", "Quarnel.ini");
    MakeSqliteSource("QuarnelDemo", "demo.db", ReadBytes(demo / "demo.sql"));
    ASSERT_EQ(Start(), StartOutcome::Run);
    ASSERT_TRUE(Connected());
    Pass({EventKind::Gadget, p::kMainWindow, kRunSelectedButton, 0, 0});
    ASSERT_TRUE(p::IsWindowOpen(p::kMessageWindow));
    EXPECT_EQ(p::WindowTitle(p::kMessageWindow), "Meldung");
    EXPECT_EQ(p::ControlText(kMessageText), "Diese Bestellungen sind noch offen");
    const int listed = p::ListRowCount(kMessageResultList);
    // At least two rows are needed, so that hiding one still leaves a visible row and the second
    // run opens the window with a count of listed - 1.
    ASSERT_GT(listed, 1);
    EXPECT_EQ(p::StatusText(p::kMessageWindow, kStatusMessage),
              " " + std::to_string(listed) + " angezeigt, 0 versteckt");

    // Column 1 is the key and column 2 is the first other column, which the store writes as
    // Field0.
    const std::string key = p::ListCell(kMessageResultList, 0, 1);
    const std::string customer = p::ListCell(kMessageResultList, 0, 2);
    p::SetControlState(kMessageResultList, 0);
    Pass({EventKind::Gadget, p::kMessageWindow, kMessageResultList, p::kGadgetSelectionChange, 0});
    EXPECT_EQ(p::ListCell(kMessagePropertyList, 0, 1), key);
    p::DrainEvents();
    p::SimulateDoubleClick(kMessagePropertyList, 1);  // "Gelöscht"
    for (int pass = 0; pass < 4; ++pass) {
        RunEventLoopPass(0);
    }
    Pass({EventKind::Gadget, p::kMessageWindow, kMessageOkButton, 0, 0});
    const std::string store = ReadBytes("Quarnel-Property.txt");
    // The store must start with the key's section and its Field0; the checksum value is not fixed
    // here, so only the other fields are searched.
    EXPECT_EQ(store.rfind("[" + key + "]\r\nField0 = " + customer + "\r\nField1 = ", 0), 0u)
        << store;
    EXPECT_NE(store.find("\r\nDeleted = 1\r\nNoNotification = 0\r\nVisibleTill = "
                         "31.12.2034\r\nIfChanged = 0\r\nChecksum = "),
              std::string::npos)
        << store;
    Pass({EventKind::Gadget, p::kMainWindow, kRunSelectedButton, 0, 0});
    EXPECT_EQ(p::StatusText(p::kMessageWindow, kStatusMessage),
              " " + std::to_string(listed - 1) + " angezeigt, 1 versteckt");
}

class StoredQueryGuardTest : public StoredQueryBase {
protected:
    void SetUp() override {
        StoredQueryBase::SetUp();
        // This fixture uses SQLite only, so its tests need no skip check.
        Begin(kSqlite);
    }
};

// Every run that went ahead leaves one line in the history file: its query,
// its outcome and the records it showed and hid.
TEST_F(StoredQueryGuardTest, EachRunLeavesOneLineInTheHistory) {
    p::SetTestLocalTime(1715004180);  // 06.05.2024 14:03:00
    // Key 2 is pre-deleted, so each full run of query 0 shows two records and hides one.
    WriteBytes(kStore, "[2]\r\nDeleted = 1\r\n");
    // The open history window shows query 1, so it takes that query's runs as they end.
    OpenHistoryWindow();
    ASSERT_EQ(p::ControlText(kHistoryQuerySelector), "Nr. 1: Offene Posten");
    ClickRun();
    ASSERT_TRUE(p::IsWindowOpen(p::kMessageWindow));
    Message(kMessageRerunButton);
    // With a limit of 1 only key 1 is read: the outcome is Limit with one record visible and none
    // hidden.
    Settings().MaxNumRows = 1;
    ClickRun();
    Settings().MaxNumRows = 1000;
    Settings().queries[0].Fromstring = "fehlt";
    ClickRun();
    AutomaticRunOf(1);
    // Query 1 then matches nothing. The history records this as Ok with zero records, not as a
    // failure.
    Settings().queries[1].Wherestring = "erledigt = 5";
    SetSelectedQuery(1);
    ClickRun();

    struct Line {
        int query;
        std::string description;
        RunOutcome outcome;
        std::int64_t visible;
        std::int64_t hidden;
        // The defaulted comparison lets whole sequences of lines be compared at once.
        bool operator==(const Line&) const = default;
    };
    std::vector<Line> lines;
    for (const RunRecord& run : ReadRunHistory()) {
        // Every run shares one time, because local time is pinned for the test.
        EXPECT_EQ(run.time, 1715004180);
        lines.push_back({run.query, run.description, run.outcome, run.visible, run.hidden});
    }
    const std::vector<Line> expected = {
        {1, "Offene Posten", RunOutcome::Ok, 2, 1},
        {1, "Offene Posten", RunOutcome::Ok, 2, 1},  // "Aktualisieren"
        {1, "Offene Posten", RunOutcome::Limit, 1, 0},
        {1, "Offene Posten", RunOutcome::Failed, 0, 0},
        {2, "Erledigte Posten", RunOutcome::Ok, 1, 0},
        {2, "Erledigte Posten", RunOutcome::Ok, 0, 0},
    };
    EXPECT_EQ(lines, expected);
    // The open history window took the runs of its query as they ended.
    EXPECT_EQ(p::ListRowCount(kHistoryTable), 4);
    EXPECT_EQ(p::ListCell(kHistoryTable, 0, 1), "Fehlgeschlagen");
    // A file line is the time, the query number, the quoted description, the outcome, and the
    // visible and hidden counts.
    EXPECT_EQ(
        ReadBytes(kRunHistoryName).rfind("2024-05-06T14:03:00,1,\"Offene Posten\",ok,2,1,", 0), 0u);

    // No line for a run that did not go ahead.
    Settings().queries[0].QueryActive = 0;
    Settings().queries[1].QueryActive = 0;
    UpdateNoActiveQueries();
    ClickRun();
    EXPECT_EQ(ReadRunHistory().size(), expected.size());
}

TEST_F(StoredQueryGuardTest, RunsGoAheadOnlyWhenAQueryIsActiveAndAutomaticRunsInTheMode) {
    // A manual run of an inactive query goes ahead while another is active.
    Settings().queries[1].QueryActive = 0;
    UpdateNoActiveQueries();
    SetSelectedQuery(1);
    ClickRun();
    EXPECT_EQ(LastRunQuery(), 1);
    EXPECT_EQ(ListedKeys(), (Texts{"4"}));
    Message(kMessageOkButton);

    // Outside the automatic mode an automatic run does nothing.
    SetAutomaticMode(0);
    // The last run query is still 1, which shows that the call had no effect.
    RunStoredQuery(0, true);
    EXPECT_EQ(LastRunQuery(), 1);
    EXPECT_FALSE(p::IsWindowOpen(p::kMessageWindow));

    // An automatic run that opens the window shows the due query.
    SetAutomaticMode(1);
    // The window text comes from the due slot's message.
    SetDueQuery(0);
    RunStoredQuery(0, true);
    EXPECT_EQ(p::ControlText(kMessageText), "Neue offene Posten!");
    EXPECT_EQ(ListedKeys(), (Texts{"1", "2", "3"}));
    EXPECT_TRUE(dialogs.requests.empty());
    Message(kMessageOkButton);

    // Slot 1 was already inactive, so the count of active queries is now zero and the flag reads
    // 1. An automatic run then stays silent, while a manual click warns.
    Settings().queries[0].QueryActive = 0;
    UpdateNoActiveQueries();
    ASSERT_EQ(App().NoActiveQueries, 1);
    SetAutomaticMode(1);
    RunStoredQuery(0, true);
    EXPECT_TRUE(dialogs.requests.empty());
    ClickRun();
    EXPECT_EQ(dialogs.Texts(), (Texts{"Es sind keine aktiven Abfragen vorhanden!\nBitte in den "
                                      "Einstellungen Abfragen erstellen und aktivieren."}));
    EXPECT_EQ(dialogs.requests[0].icon, p::MessageIcon::Warning);
    EXPECT_EQ(LastRunQuery(), 0);
    EXPECT_FALSE(p::IsWindowOpen(p::kMessageWindow));
}

// Runs against a server that can hang, stop and come back.
class StoredQueryServerTest : public StoredQueryBase,
                              public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        StoredQueryBase::SetUp();
        Begin(GetParam());
    }
    static void AutomaticRun() { AutomaticRunOf(0); }
    // Compares the image in the main window's identity status field with the given image.
    static bool LampShows(int image) {
        return p::StatusIcon(p::kMainWindow, kStatusIdentity) == image;
    }
};

// Only the server backends, for which Sleeping has SQL.
INSTANTIATE_TEST_SUITE_P(Servers, StoredQueryServerTest, ::testing::Values(kPostgres, kMariaDB),
                         [](const auto& info) { return info.param; });

TEST_P(StoredQueryServerTest, StopClickCancelsAnExecutingStatementAndOtherInputWaits) {
    // Begin's early return in SetUp does not end the test, so a skipped or failed setup is checked
    // here.
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    // A 600-second sleep means only a cancel can end the run within the 60-second bound checked
    // below.
    Settings().queries[0].Selectstring2 = "name, " + Sleeping("600");
    // Both arrive while the statement runs: the stop click cancels it, the
    // other waits for its turn after the run.
    const p::Event later{EventKind::Gadget, p::kMainWindow, kQuerySelector, 0, 0};
    // Runs when the toolkit gets a turn during the statement. It queues a main-window event before
    // the stop click, so the test can see which of the two is handled during the run.
    p::SimulateWhenToolkitRuns([later] {
        p::PostEvent(later);
        p::SimulateClick(kStopButton);
    });
    const auto started = std::chrono::steady_clock::now();
    // Run directly as a manual run, with no automatic flag.
    RunStoredQuery(0, false);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    EXPECT_EQ(MainStatus(), " Die Abfrage wurde manuell abgebrochen.");
    EXPECT_TRUE(dialogs.requests.empty());
    EXPECT_FALSE(p::IsWindowOpen(p::kMessageWindow));
    EXPECT_FALSE(p::IsControlEnabled(kStopButton));
    EXPECT_TRUE(LampShows(kImageLampConnected));
    // After the run, the posted event is still the first one queued and the queue is then empty,
    // so it was held back, not handled or dropped.
    const p::Event waited = p::TakeQueuedEvent();
    EXPECT_EQ(waited.kind, later.kind);
    EXPECT_EQ(waited.id, later.id);
    EXPECT_EQ(p::TakeQueuedEvent().kind, EventKind::None);

    // The server let the statement go: the connection serves the next run.
    Settings().queries[0].Selectstring2 = "name, betrag";
    // The same connection serves a normal run after the cancel.
    ClickRun();
    EXPECT_EQ(ListedKeys(), (Texts{"1", "2", "3"}));
}

// The server fails at row 700 after it sent hundreds. PostgreSQL's cursor
// fetches in blocks of 100, so the failure comes with a fetch; MariaDB's
// driver reads the whole result first, so there it comes with the statement.
TEST_P(StoredQueryServerTest, FetchErrorMidResultIsAFailedRun) {
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    const bool postgres = GetParam() == kPostgres;
    // For PostgreSQL the source fetches through a cursor in blocks of 100; for MariaDB it has no
    // extra settings.
    server_->MakeSource("Cursor", postgres ? "UseDeclareFetch = 1\nFetch = 100\n" : "");
    Settings().DBName = "Cursor";
    // The connection is closed and opened again, so it uses the new DBName.
    ToggleConnection();
    ToggleConnection();
    ASSERT_TRUE(Connected());
    // MariaDB's division by zero is NULL; a subquery with two rows fails.
    SetQueryTexts(0, "id",
                  postgres ? "1 / (id - 700)" : "(SELECT seq FROM seq_1_to_2 WHERE id = 700)",
                  postgres ? "generate_series(1, 1000) AS g(id)"
                           : "(SELECT seq AS id FROM seq_1_to_1000) AS g",
                  "1 = 1");
    // At id 700, PostgreSQL divides by zero. In MariaDB the subquery returns both seq rows only
    // when the outer id is 700, and no row otherwise.
    dialogs.requests.clear();
    ClickRun();
    const std::string failure = "Die Abfrage ist fehlgeschlagen: " + LastDatabaseError();
    EXPECT_NE(failure.find(postgres ? "division by zero" : "Subquery returns more than 1 row"),
              std::string::npos)
        << failure;
    EXPECT_EQ(dialogs.Texts(), (Texts{failure}));
    EXPECT_EQ(MainStatus(), " " + failure);
    EXPECT_FALSE(p::IsWindowOpen(p::kMessageWindow));
    // The same rows without the broken one are a result as before.
    Settings().queries[0].Wherestring = "id < 700";
    // Keys 1 to 699 are 699 rows, well under the limit of 1000 set in Begin.
    dialogs.requests.clear();
    ClickRun();
    EXPECT_TRUE(dialogs.requests.empty()) << dialogs.requests[0].text;
    EXPECT_EQ(p::ListRowCount(kMessageResultList), 699);
}

// The result file is swapped for a dangling link while the statement runs,
// so the rows are written but cannot be read back.
TEST_P(StoredQueryServerTest, FailedReadBackKeepsTheFailureMark) {
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    // A short sleep keeps the statement running long enough for the toolkit callback to swap the
    // file.
    Settings().queries[0].Selectstring2 = "name, " + Sleeping("0.2");
    const std::string path = App().ResultFilePath;
    // Replaces the result file with a link to a path that does not exist, so writing succeeds
    // while the later open for reading fails.
    p::SimulateWhenToolkitRuns([path] {
        fs::remove(path);
        fs::create_symlink("/nonexistent/Quarnel.tmp", path);
    });
    AutomaticRunOf(0);
    // Two boxes, in order: the failed open of the file, then the failed read of the result.
    EXPECT_EQ(dialogs.Texts(),
              (Texts{"Die temporäre Ergebnisdatei '" + path + "' konnte nicht geöffnet werden!",
                     "Die Ergebnismenge konnte nicht eingelesen werden!"}));
    EXPECT_TRUE(TrayQueryFailed());
    // Removing the link lets the next run create the file again, and that run's success clears the
    // tray failure flag.
    fs::remove(path);
    dialogs.requests.clear();
    AutomaticRunOf(0);
    EXPECT_FALSE(TrayQueryFailed());
    EXPECT_EQ(ListedKeys(), (Texts{"1", "2", "3"}));
}

TEST_P(StoredQueryServerTest, AutomaticRunPastItsTimeLimitFails) {
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    Settings().queries[0].Selectstring2 = "name, " + Sleeping("600");
    // A 2-second limit on automatic runs; the status text gives this number back. The limit is
    // reset right after the run.
    SetAutomaticRunTimeLimit(2);
    const auto started = std::chrono::steady_clock::now();
    AutomaticRun();
    SetAutomaticRunTimeLimit(0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    EXPECT_EQ(MainStatus(),
              " Die Abfrage ist fehlgeschlagen: Die Abfrage wurde nach 2 Sekunden abgebrochen "
              "(Zeitlimit).");
    EXPECT_TRUE(dialogs.requests.empty());
    // The run that timed out still leaves the connection open.
    EXPECT_TRUE(Connected());
}

// The runs come from the automatic mode's own ticks, as when the program
// sits in the tray; nobody touches it while the server is away.
TEST_P(StoredQueryServerTest, ServerRestartBetweenAutomaticRunsIsSurvived) {
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    // Only query 0 is active, so each due tick runs that query.
    Settings().queries[1].QueryActive = 0;
    UpdateNoActiveQueries();
    p::SetTestTick(1'000'000);
    // The menu item is checked first, because UpdateAutomaticMode reads the mode from it.
    p::SetMenuItemChecked(p::kMainWindow, kMenuAutomatic, true);
    UpdateAutomaticMode();
    // A minute of the scheduler's ticks: the query falls due once.
    const auto minute = [] {
        // 62 passes of 1001 ticks each advance the clock by 62,062 ticks, a little past one
        // minute.
        for (int second = 0; second <= 61; ++second) {
            p::AdvanceTestTick(1001);
            RunEventLoopPass(0);
        }
    };
    // The first due run finds the connection lost. The lamp turns off, the connection menu item is
    // unchecked and the tray shows a failure.
    server_->Stop();
    minute();
    const std::string failed = " Die Abfrage ist fehlgeschlagen: ";
    EXPECT_EQ(MainStatus().rfind(failed + "Verbindung zur Datenbank verloren: ", 0), 0u)
        << MainStatus();
    EXPECT_FALSE(Connected());
    EXPECT_TRUE(LampShows(kImageLampOff));
    EXPECT_FALSE(p::IsMenuItemChecked(p::kMainWindow, kMenuConnection));
    EXPECT_TRUE(TrayQueryFailed());
    // While the server stays down, each due run tries once more and says why.
    SetStatusLine(p::kMainWindow, kStatusMessage, "vorher");
    // The later run tries to reopen the connection, and its error names the data source.
    minute();
    EXPECT_EQ(
        MainStatus().rfind(
            failed + "Die Datenbankverbindung kann nicht geöffnet werden: " + kSource + " (", 0),
        0u)
        << MainStatus();
    EXPECT_TRUE(dialogs.requests.empty());
    EXPECT_FALSE(p::IsWindowOpen(p::kMessageWindow));

    // After the server comes back, the next due run reconnects and lists the open keys. No dialog
    // is raised, as an automatic run reports through the status line.
    ASSERT_TRUE(server_->Resume()) << server_->log;
    minute();
    EXPECT_TRUE(Connected());
    EXPECT_TRUE(p::IsMenuItemChecked(p::kMainWindow, kMenuConnection));
    EXPECT_TRUE(LampShows(kImageLampConnected));
    EXPECT_EQ(ListedKeys(), (Texts{"1", "2", "3"}));
    EXPECT_EQ(MainStatus(), " Die zuletzt ausgeführte Abfrage war '001: Offene Posten'");
    EXPECT_FALSE(TrayQueryFailed());
    EXPECT_TRUE(dialogs.requests.empty());
}

TEST_P(StoredQueryTest, RunCutOffAtTheRowLimitSaysSo) {
    // Two of the three open rows fit, and the status adds the limit note.
    Settings().MaxNumRows = 2;
    ClickRun();
    EXPECT_EQ(ListedKeys(), (Texts{"1", "2"}));
    EXPECT_EQ(MainStatus(),
              " Die zuletzt ausgeführte Abfrage war '001: Offene Posten' (Zeilenanzahl ist "
              "limitiert)");
    Message(kMessageOkButton);
    // Keys 1 and 2 are hidden, so the automatic run reads two rows that are both hidden and still
    // adds the limit note.
    WriteBytes(kStore, "[1]\r\nDeleted = 1\r\n[2]\r\nDeleted = 1\r\n");
    AutomaticRunOf(0);
    EXPECT_EQ(MainStatus(),
              " Die letzte Abfrage brachte nur versteckte Datensätze. Meldungsfenster wird nicht "
              "geöffnet. (Zeilenanzahl ist limitiert)");
    // Room for every row: no note.
    Settings().MaxNumRows = 3;
    // A limit equal to the three matching rows gives no note, and only key 3 shows because keys 1
    // and 2 are still hidden.
    ClickRun();
    EXPECT_EQ(ListedKeys(), (Texts{"3"}));
    EXPECT_EQ(MainStatus(), " Die zuletzt ausgeführte Abfrage war '001: Offene Posten'");
}

// The program on a desktop of its own: the run button and the stop button
// are clicked with the real pointer while the server sleeps.
class StoredQueryDesktopTest : public StoredQueryBase,
                               public ::testing::WithParamInterface<std::string> {};

INSTANTIATE_TEST_SUITE_P(Servers, StoredQueryDesktopTest, ::testing::Values(kPostgres, kMariaDB),
                         [](const auto& info) { return info.param; });

TEST_P(StoredQueryDesktopTest, RealClickOnStopCancelsAnExecutingStatement) {
    // Outside a desktop, the test hands itself to RunOnDesktop and returns. For this reason Begin
    // is called here, not in SetUp.
    if (!OnDesktop()) {
        RunOnDesktop();
        return;
    }
    Begin(GetParam());
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    Settings().queries[0].Selectstring2 = "name, " + Sleeping("600");
    // The pointer can click only once the main window is shown, so the loop runs until it is
    // exposed.
    ASSERT_TRUE(Eventually([] {
        RunEventLoopPass(20);
        return p::IsWindowExposed(p::kMainWindow);
    }));
    // Clicked once the running statement has made the stop button usable;
    // until then the check comes again with the toolkit's next turn.
    bool stop_clicked = false;
    // The function captures itself by reference and schedules itself again on each toolkit turn
    // until the stop button is enabled; this works because the function lives until the test ends.
    std::function<void()> click_stop = [&] {
        if (!p::IsControlEnabled(kStopButton)) {
            p::SimulateWhenToolkitRuns(click_stop);
            return;
        }
        stop_clicked = ClickAt(p::ControlSpot(kStopButton));
    };
    p::SimulateWhenToolkitRuns(click_stop);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(ClickAt(p::ControlSpot(kRunSelectedButton)));
    // Passes run until the cancel status appears; the other checks follow only after that.
    ASSERT_TRUE(Eventually([] {
        RunEventLoopPass(20);
        return MainStatus() == " Die Abfrage wurde manuell abgebrochen.";
    })) << MainStatus();
    EXPECT_TRUE(stop_clicked);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    // After the cancel, the stop button is disabled again and the run button is enabled.
    EXPECT_FALSE(p::IsControlEnabled(kStopButton));
    EXPECT_TRUE(p::IsControlEnabled(kRunSelectedButton));
    EXPECT_TRUE(dialogs.requests.empty());
    EXPECT_FALSE(p::IsWindowOpen(p::kMessageWindow));
}

}  // namespace
}  // namespace quarnel::testing
