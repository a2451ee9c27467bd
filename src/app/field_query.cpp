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

// Writes and reads the run's result and shows it, or why there is none.
void ShowFieldRun(const std::string& sql) {
    WriteResultFile(sql, FeedbackTarget::MainWindow);
    const std::string failure = RunFailureText();
    switch (LastWriteOutcome()) {
        case WriteOutcome::Stopped:
            ShowRunFailed(kStoppedRunText);
            break;
        case WriteOutcome::NotConnected:
        case WriteOutcome::FileFailed:
            ShowRunFailed(failure);
            break;
        case WriteOutcome::Written:
        case WriteOutcome::QueryFailed:
        case WriteOutcome::TimedOut:
            if (ReadResultFile(FeedbackTarget::MainWindow) < 0) {
                ShowRunFailed("Die temporäre Ergebnisdatei '" + App().ResultFilePath +
                              "' konnte nicht geöffnet werden!");
            } else {
                FillResultList();
            }
            break;
    }
}

}  // namespace

void RunFieldQuery() {
    const std::string sql = GetFieldQueryText();
    // The list keeps its own copy of the last rows, and no run shows them
    // from the result set again: letting them go now keeps the old result,
    // the driver's rows and the new result from filling memory together.
    Results() = ResultSet{};
    if (std::string reason; !ReconnectIfLost(reason)) {
        ShowRunFailed(reason);
    } else {
        ShowFieldRun(sql);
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
