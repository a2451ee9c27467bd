#include "app/field_query.h"

#include <optional>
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
#include "ui/run_feedback.h"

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
    const WriteResult write = WriteRunResult(sql, RunWindow::Main);
    const std::string failure = RunFailureText(write);
    switch (write.outcome) {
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
            if (const std::optional<ResultSet> rows = ReadRunResult(RunWindow::Main)) {
                FillResultList(*rows);
            } else {
                ShowRunFailed(ResultFileOpenFailedText(App().ResultFilePath));
            }
            break;
    }
}

}  // namespace

void RunFieldQuery() {
    const std::string sql = GetFieldQueryText();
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
    if (App().NoActiveQueries) {
        ShowNoActiveQueriesWarning();
        return;
    }
    p::SetControlText(kQueryField, ComposeQuerySql(App().SelectedQuery));
    UpdateQueryFieldButtons();
}

}  // namespace quarnel
