#include "app/stored_query.h"

#include <string>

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
#include "ui/desktop_notification.h"
#include "ui/history_window.h"
#include "ui/message_window.h"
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

std::string RunFailureText() {
    std::string failure = WriteFailureText();
    if (LastWriteOutcome() == WriteOutcome::QueryFailed && LastErrorLostConnection()) {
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
std::string WithLimitNote(const std::string& text) {
    return LastWriteReachedLimit() ? text + kLimitedNote : text;
}

RunLimit AutomaticLimit(int slot) {
    const int interval =
        IntervalSeconds(Settings().queries.at(static_cast<std::size_t>(slot)).Minutes);
    return RunLimit{g_state.automatic_time_limit > 0 ? g_state.automatic_time_limit : interval,
                    false};
}

void BeginRun(int slot) {
    g_state.run = {slot, p::TickCount(), false, false, 0, 0};
}

// LoadRecordProperties, and the run's counts before the message window
// takes the rows.
int JudgeRecords() {
    const int shown = LoadRecordProperties();
    for (const ResultRow& row : Results().rows) {
        ++(row.Visible == 1 ? g_state.run.visible : g_state.run.hidden);
    }
    return shown;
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
        record.outcome = LastWriteReachedLimit() ? RunOutcome::Limit : RunOutcome::Ok;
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
bool WriteSucceeded(bool automatic, bool tell) {
    if (LastWriteOutcome() == WriteOutcome::Stopped) {
        g_state.run.stopped = true;
        ShowStatus(kStoppedRunText);
        return false;
    }
    const std::string failure = RunFailureText();
    if (!failure.empty()) {
        // The writer has told of a file it could not make.
        ReportFailure(failure, tell && LastWriteOutcome() != WriteOutcome::FileFailed, automatic);
        return false;
    }
    return true;
}

}  // namespace

void ShowNoActiveQueriesWarning() {
    ShowBox(p::MessageIcon::Warning,
            "Es sind keine aktiven Abfragen vorhanden!\n"
            "Bitte in den Einstellungen Abfragen erstellen und aktivieren.");
}

int& LastRunQuery() {
    return g_state.LastRunQuery;
}

void SetAutomaticRunTimeLimit(int seconds) {
    g_state.automatic_time_limit = seconds;
}

void RunStoredQuery(int slot, bool automatic) {
    const ApplicationState& app = App();
    if (app.NoActiveQueries != 0 || (automatic && app.AutomaticMode != 1)) {
        if (!automatic && app.NoActiveQueries == 1) {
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
    const int written = WriteResultFile(sql, FeedbackTarget::MainWindow,
                                        automatic ? AutomaticLimit(slot) : RunLimit{});
    if (!WriteSucceeded(automatic, !automatic)) {
        EndRun();
        return;
    }
    bool final_status = false;
    if (written == 0) {
        ReportSuccess();
        if (automatic) {
            final_status = true;
        } else {
            ShowBox(p::MessageIcon::Information, "Die Abfrage brachte kein Ergebnis!");
            ShowStatus("Die letzte Abfrage brachte kein Ergebnis.");
        }
    } else {
        ShowTrayIconIdle();
        if (ReadResultFile(FeedbackTarget::MessageWindow) < 0) {
            // Rows that could not be read back were never judged.
            MarkFailing();
            ShowBox(p::MessageIcon::Error, "Die Ergebnismenge konnte nicht eingelesen werden!");
            ShowStatus("Die Ergebnismenge der letzten Abfrage konnte nicht eingelesen werden!");
        } else if (const int shown = JudgeRecords(); shown > 0) {
            ReportSuccess();
            const bool opens = !MessageWindowOpen();
            if (opens) {
                OpenMessageWindow(automatic ? 0 : 1);
            }
            ShowMessageQuery(slot);
            FillMessageList();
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
                "nicht geöffnet."));
        }
    }
    EndRun();
    if (final_status) {
        ShowStatus(WithLimitNote(FinalStatus(slot)));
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
    const int written = WriteResultFile(sql, FeedbackTarget::MessageWindow);
    if (!WriteSucceeded(false, true)) {
        EndRun();
        return;
    }
    if (written == 0) {
        ReportSuccess();
        ShowBox(p::MessageIcon::Information, "Die Abfrage brachte kein Ergebnis!");
        ShowStatus("Die letzte Abfrage brachte kein Ergebnis!");
    } else if (ReadResultFile(FeedbackTarget::MessageWindow) <= 0) {
        MarkFailing();
        ShowBox(p::MessageIcon::Error, "Die Ergebnismenge konnte nicht eingelesen werden!");
    } else if (JudgeRecords() > 0) {
        ReportSuccess();
        ShowMessageQuery(g_state.LastRunQuery);
        FillMessageList();
    } else {
        ReportSuccess();
        ShowStatus(
            "Die letzte Abfrage hat nur versteckte Datensätze gelesen. Meldungsfenster wird "
            "nicht geöffnet.");
    }
    EndRun();
}

}  // namespace quarnel
