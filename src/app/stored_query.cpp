#include "app/stored_query.h"

#include <optional>
#include <string>
#include <utility>

#include "config/settings.h"
#include "core/app_state.h"
#include "core/status_line.h"
#include "db/database_connection.h"
#include "db/result_file.h"
#include "db/result_set.h"
#include "platform/os.h"
#include "platform/toolkit.h"
#include "records/property_store.h"
#include "records/run_history.h"
#include "records/visibility.h"
#include "ui/connection_state.h"
#include "ui/desktop_notification.h"
#include "ui/history_window.h"
#include "ui/message_window.h"
#include "ui/run_feedback.h"
#include "ui/tray.h"

namespace quarnel {

namespace {

namespace p = platform;

struct StoredQueryState {
    int LastRunQuery = 0;
    // The last run failed: an automatic failure after a good run notifies,
    // the rest of the streak stays quiet.
    bool failing = false;
    int automatic_time_limit = 0;
    // The run under way, for its line in the history file.
    struct {
        int slot = -1;  // -1: none
        std::uint32_t started = 0;
        bool failed = false;
        bool stopped = false;
        bool limited = false;
        std::int64_t visible = 0;
        std::int64_t hidden = 0;
    } run;
};
StoredQueryState g_state;

constexpr const char* kLimitedNote = " (Zeilenanzahl ist limitiert)";
constexpr const char* kLostText = "Verbindung zur Datenbank verloren: ";

void ShowStatus(const std::string& text) {
    SetStatusLine(p::kMainWindow, kStatusMessage, text);
}

void ShowBox(p::MessageIcon icon, const std::string& text) {
    p::ShowMessageBox(icon, p::MessageButtons::Ok, text);
}

// The tray's tool tip keeps the failure until a run gets through.
void MarkFailing() {
    ShowTrayQueryFailed(true);
    g_state.failing = true;
    g_state.run.failed = true;
}

// A failed run must not pass for an empty one; `tell` shows it in a box too.
void ReportFailure(const std::string& reason, bool tell, bool automatic) {
    const std::string text = "Die Abfrage ist fehlgeschlagen: " + reason;
    ShowStatus(text);
    if (tell) {
        ShowBox(p::MessageIcon::Error, text);
    }
    if (automatic && !g_state.failing) {
        NotifyRunFailed(reason);
    }
    MarkFailing();
}

void ReportSuccess() {
    ShowTrayQueryFailed(false);
    g_state.failing = false;
}

// The windows paint while the driver logs in again; input waits its turn.
DriverWait KeepPainting() {
    p::LetToolkitRun();
    return DriverWait::GoOn;
}

}  // namespace

bool ReconnectIfLost(std::string& reason) {
    if (!ConnectionLost()) {
        return true;
    }
    const bool back = ReconnectDatabase(KeepPainting);
    ShowConnectionState();
    if (!back) {
        reason = ConnectFailedText();
    }
    return back;
}

std::string RunFailureText(const WriteResult& write) {
    std::string failure = write.failure;
    if (write.outcome == WriteOutcome::QueryFailed && LastErrorLostConnection()) {
        DropLostConnection();
        ShowConnectionState();
        failure = kLostText + failure;
    }
    return failure;
}

namespace {

std::string FinalStatus(int query) {
    return "Die zuletzt ausgeführte Abfrage war '" + QueryLabel(query) + "'";
}

// A run cut off at the row limit says so: rows past it were never judged.
std::string WithLimitNote(const std::string& text, bool limited) {
    return limited ? text + kLimitedNote : text;
}

RunLimit AutomaticLimit(int slot) {
    const int interval =
        IntervalSeconds(Settings().queries.at(static_cast<std::size_t>(slot)).Minutes);
    return RunLimit{g_state.automatic_time_limit > 0 ? g_state.automatic_time_limit : interval,
                    false};
}

void BeginRun(int slot) {
    g_state.run = {slot, p::TickCount(), false, false, false, 0, 0};
}

// Every run that was started leaves one line in the history file.
void RecordRun() {
    const auto& run = g_state.run;
    if (run.slot < 0) {
        return;
    }
    RunRecord record;
    record.time = p::LocalNow();
    record.query = run.slot + 1;
    record.description = Settings().queries.at(static_cast<std::size_t>(run.slot)).Description;
    record.duration_ms = static_cast<std::uint32_t>(p::TickCount() - run.started);
    if (run.failed) {
        record.outcome = RunOutcome::Failed;
    } else if (run.stopped) {
        record.outcome = RunOutcome::Stopped;
    } else {
        record.outcome = run.limited ? RunOutcome::Limit : RunOutcome::Ok;
        record.visible = run.visible;
        record.hidden = run.hidden;
    }
    AppendRunRecord(record);
    NoteRunInHistoryWindow(record);
    g_state.run.slot = -1;
}

// Input made during the run waits in the queue and is handled after it.
void EndRun() {
    ShowTrayIconIdle();
    RecordRun();
}

// The outcome of the write before any rows are read; true when the run goes on.
bool WriteSucceeded(const WriteResult& write, bool automatic, bool tell) {
    g_state.run.limited = write.limit_reached;
    if (write.outcome == WriteOutcome::Stopped) {
        g_state.run.stopped = true;
        ShowStatus(kStoppedRunText);
        return false;
    }
    const std::string failure = RunFailureText(write);
    if (!failure.empty()) {
        // A file that could not be made has had its box.
        ReportFailure(failure, tell && write.outcome != WriteOutcome::FileFailed, automatic);
        return false;
    }
    return true;
}

// The run's rows with their properties, or nothing (after saying so) when
// the result file could not be read back.
std::optional<ResultSet> JudgedRows() {
    std::optional<ResultSet> rows = ReadRunResult(RunWindow::Message);
    if (rows) {
        rows = LoadRecordProperties(std::move(*rows));
        // Counted now: the message window takes the rows.
        for (const ResultRow& row : rows->rows) {
            ++(row.Visible == 1 ? g_state.run.visible : g_state.run.hidden);
        }
    } else {
        // Rows that could not be read back were never judged.
        MarkFailing();
        ShowBox(p::MessageIcon::Error, "Die Ergebnismenge konnte nicht eingelesen werden!");
    }
    return rows;
}

int ShownCount(const ResultSet& rows) {
    return DisplayCount(rows.rows, App().ShowHiddenRecords);
}

}  // namespace

void ShowNoActiveQueriesWarning() {
    ShowBox(p::MessageIcon::Warning,
            "Es sind keine aktiven Abfragen vorhanden!\n"
            "Bitte in den Einstellungen Abfragen erstellen und aktivieren.");
}

int LastRunQuery() {
    return g_state.LastRunQuery;
}

void SetAutomaticRunTimeLimit(int seconds) {
    g_state.automatic_time_limit = seconds;
}

void RunStoredQuery(int slot, bool automatic) {
    const ApplicationState& app = App();
    if (app.NoActiveQueries || (automatic && !app.AutomaticMode)) {
        if (!automatic && app.NoActiveQueries) {
            ShowNoActiveQueriesWarning();
        }
        return;
    }
    g_state.LastRunQuery = slot;
    BeginRun(slot);
    const std::string sql = ComposeQuerySql(slot);
    ShowTrayIconBusy();
    if (std::string reason; !ReconnectIfLost(reason)) {
        ReportFailure(reason, !automatic, automatic);
        EndRun();
        return;
    }
    const WriteResult write =
        WriteRunResult(sql, RunWindow::Main, automatic ? AutomaticLimit(slot) : RunLimit{});
    if (!WriteSucceeded(write, automatic, !automatic)) {
        EndRun();
        return;
    }
    bool final_status = false;
    if (write.rows == 0) {
        ReportSuccess();
        if (automatic) {
            final_status = true;
        } else {
            ShowBox(p::MessageIcon::Information, "Die Abfrage brachte kein Ergebnis!");
            ShowStatus("Die letzte Abfrage brachte kein Ergebnis.");
        }
    } else {
        ShowTrayIconIdle();
        std::optional<ResultSet> rows = JudgedRows();
        if (!rows) {
            ShowStatus("Die Ergebnismenge der letzten Abfrage konnte nicht eingelesen werden!");
        } else if (const int shown = ShownCount(*rows); shown > 0) {
            ReportSuccess();
            const bool opens = !MessageWindowOpen();
            if (opens) {
                OpenMessageWindow(automatic ? 0 : 1);
            }
            ShowMessageQuery(slot);
            FillMessageList(std::move(*rows));
            if (opens) {
                NotifyMessageWindowOpened(slot, shown);
            }
            final_status = true;
        } else {
            ReportSuccess();
            if (!automatic) {
                ShowBox(p::MessageIcon::Information,
                        "Die Abfrage brachte nur versteckte Datensätze!");
            }
            ShowStatus(WithLimitNote(
                "Die letzte Abfrage brachte nur versteckte Datensätze. Meldungsfenster wird "
                "nicht geöffnet.",
                write.limit_reached));
        }
    }
    EndRun();
    if (final_status) {
        ShowStatus(WithLimitNote(FinalStatus(slot), write.limit_reached));
    }
}

void RerunLastQuery() {
    BeginRun(g_state.LastRunQuery);
    const std::string sql = ComposeQuerySql(g_state.LastRunQuery);
    ShowTrayIconBusy();
    if (std::string reason; !ReconnectIfLost(reason)) {
        ReportFailure(reason, true, false);
        EndRun();
        return;
    }
    const WriteResult write = WriteRunResult(sql, RunWindow::Message);
    if (!WriteSucceeded(write, false, true)) {
        EndRun();
        return;
    }
    if (write.rows == 0) {
        ReportSuccess();
        ShowBox(p::MessageIcon::Information, "Die Abfrage brachte kein Ergebnis!");
        ShowStatus("Die letzte Abfrage brachte kein Ergebnis!");
    } else if (std::optional<ResultSet> rows = JudgedRows(); !rows || rows->rows.empty()) {
        // A file that read back no rows cannot be what the write announced.
        if (rows) {
            MarkFailing();
            ShowBox(p::MessageIcon::Error, "Die Ergebnismenge konnte nicht eingelesen werden!");
        }
    } else if (ShownCount(*rows) > 0) {
        ReportSuccess();
        ShowMessageQuery(g_state.LastRunQuery);
        FillMessageList(std::move(*rows));
    } else {
        ReportSuccess();
        ShowStatus(
            "Die letzte Abfrage hat nur versteckte Datensätze gelesen. Meldungsfenster wird "
            "nicht geöffnet.");
    }
    EndRun();
}

}  // namespace quarnel
