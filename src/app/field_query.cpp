#include "app/field_query.h"

#include <string>

#include "app/stored_query.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "core/status_line.h"
#include "db/database_connection.h"
#include "db/result_file.h"
#include "db/result_set.h"
#include "platform/toolkit.h"
#include "ui/main_window.h"
#include "ui/result_list.h"

namespace quarnel {

namespace {

namespace p = platform;

// An old list must not pass for the answer to this run.
void ShowRunFailed(const std::string& text) {
    ClearResultList(p::kMainWindow, kResultList);
    SetStatusLine(p::kMainWindow, kStatusProgress, "");
    SetStatusLine(p::kMainWindow, kStatusMessage, text);
}

}  // namespace

void RunFieldQuery() {
    const std::string sql = GetFieldQueryText();
    const std::string& path = App().ResultFilePath;
    // The list keeps its own copy of the last rows, and no run shows them
    // from the result set again: letting them go now keeps the old result,
    // the driver's rows and the new result from filling memory together.
    Results() = ResultSet{};
    if (std::string reason; !ReconnectIfLost(reason)) {
        ShowRunFailed(reason);
        p::DrainEvents();
        return;
    }
    WriteResultFile(sql, FeedbackTarget::MainWindow);
    const std::string failure = RunFailureText();
    switch (LastWriteOutcome()) {
        case WriteOutcome::Stopped:
            ShowRunFailed("Die Abfrage wurde manuell abgebrochen.");
            break;
        case WriteOutcome::NotConnected:
        case WriteOutcome::FileFailed:
            ShowRunFailed(failure);
            break;
        case WriteOutcome::Written:
        case WriteOutcome::QueryFailed:
        case WriteOutcome::TimedOut:
            if (ReadResultFile(FeedbackTarget::MainWindow) < 0) {
                ShowRunFailed("Die temporäre Ergebnisdatei '" + path +
                              "' konnte nicht geöffnet werden!");
            } else {
                FillResultList();
            }
            break;
    }
    // Input that came while the run held the thread (a second F8 among it)
    // belongs to the run and is dropped with it.
    p::DrainEvents();
}

void CopyQueryToField() {
    if (App().NoActiveQueries == 1) {
        ShowNoActiveQueriesWarning();
        return;
    }
    p::SetControlText(kQueryField, ComposeQuerySql(App().SelectedQuery));
    UpdateQueryFieldButtons();
}

}  // namespace quarnel
