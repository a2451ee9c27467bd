#include "app/stored_query.h"

#include <string>

#include "config/settings.h"
#include "core/app_state.h"
#include "core/status_line.h"
#include "db/database_connection.h"
#include "db/result_file.h"
#include "db/result_set.h"
#include "platform/toolkit.h"
#include "records/property_store.h"
#include "ui/desktop_notification.h"
#include "ui/message_window.h"
#include "ui/tray.h"

namespace quarnel {

namespace {

namespace p = platform;

struct StoredQueryState {
    int LastRunQuery = 0;
};
StoredQueryState g_state;

void ShowStatus(const std::string& text) {
    SetStatusLine(p::kMainWindow, kStatusMessage, text);
}

void ShowBox(p::MessageIcon icon, const std::string& text) {
    p::ShowMessageBox(icon, p::MessageButtons::Ok, text);
}

// A failed run must not pass for an empty one: the status and the tray's
// tool tip keep the failure until a run gets through.
void ReportFailure(const std::string& reason, bool tell) {
    const std::string text = "Die Abfrage ist fehlgeschlagen: " + reason;
    ShowStatus(text);
    // The writer has told of a file it could not make.
    if (tell && LastWriteOutcome() != WriteOutcome::FileFailed) {
        ShowBox(p::MessageIcon::Error, text);
    }
    ShowTrayQueryFailed(true);
}

std::string FinalStatus(int query) {
    return "Die zuletzt ausgeführte Abfrage war '" + QueryLabel(query) + "'";
}

// Events that came while the run held the thread belong to the run.
void EndRun() {
    ShowTrayIconIdle();
    p::DrainEvents();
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

void RunStoredQuery(int slot, bool automatic) {
    const ApplicationState& app = App();
    if (app.NoActiveQueries != 0 || (automatic && app.AutomaticMode != 1)) {
        if (!automatic && app.NoActiveQueries == 1) {
            ShowNoActiveQueriesWarning();
        }
        return;
    }
    g_state.LastRunQuery = slot;
    const std::string sql = ComposeQuerySql(slot);
    ShowTrayIconBusy();
    const int written = WriteResultFile(sql, FeedbackTarget::MainWindow);
    const std::string failure = WriteFailureText();
    if (!failure.empty()) {
        ReportFailure(failure, !automatic);
        EndRun();
        return;
    }
    ShowTrayQueryFailed(false);
    bool final_status = false;
    if (written == 0) {
        if (automatic) {
            final_status = true;
        } else {
            ShowBox(p::MessageIcon::Information, "Die Abfrage brachte kein Ergebnis!");
            ShowStatus("Die letzte Abfrage brachte kein Ergebnis.");
        }
    } else {
        ShowTrayIconIdle();
        if (ReadResultFile(FeedbackTarget::MessageWindow) < 0) {
            ShowBox(p::MessageIcon::Error, "Die Ergebnismenge konnte nicht eingelesen werden!");
            ShowStatus("Die Ergebnismenge der letzten Abfrage konnte nicht eingelesen werden!");
        } else if (const int shown = LoadRecordProperties(); shown > 0) {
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
            if (!automatic) {
                ShowBox(p::MessageIcon::Information,
                        "Die Abfrage brachte nur versteckte Datensätze!");
            }
            ShowStatus(
                "Die letzte Abfrage brachte nur versteckte Datensätze. Meldungsfenster wird "
                "nicht geöffnet.");
        }
    }
    EndRun();
    if (final_status) {
        ShowStatus(FinalStatus(slot));
    }
}

void RerunLastQuery() {
    const std::string sql = ComposeQuerySql(g_state.LastRunQuery);
    ShowTrayIconBusy();
    const int written = WriteResultFile(sql, FeedbackTarget::MessageWindow);
    const std::string failure = WriteFailureText();
    if (!failure.empty()) {
        ReportFailure(failure, true);
        EndRun();
        return;
    }
    ShowTrayQueryFailed(false);
    if (written == 0) {
        ShowBox(p::MessageIcon::Information, "Die Abfrage brachte kein Ergebnis!");
        ShowStatus("Die letzte Abfrage brachte kein Ergebnis!");
    } else if (ReadResultFile(FeedbackTarget::MessageWindow) <= 0) {
        ShowBox(p::MessageIcon::Error, "Die Ergebnismenge konnte nicht eingelesen werden!");
    } else if (LoadRecordProperties() > 0) {
        ShowMessageQuery(g_state.LastRunQuery);
        FillMessageList();
    } else {
        ShowStatus(
            "Die letzte Abfrage hat nur versteckte Datensätze gelesen. Meldungsfenster wird "
            "nicht geöffnet.");
    }
    EndRun();
}

}  // namespace quarnel
