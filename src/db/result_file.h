// Composing a stored query's SQL and writing a result into the result file:
// the one hand-over between fetching rows and reading them back.
#pragma once

#include <cstdint>
#include <string>

#include "db/run_report.h"

namespace quarnel {

// How a write ended, so that a failure is not taken for an empty result. A
// failed fetch is QueryFailed too; Stopped is a stop while the statement
// still executed, TimedOut a run past its time limit.
enum class WriteOutcome { Written, NotConnected, FileFailed, QueryFailed, Stopped, TimedOut };

struct WriteResult {
    WriteOutcome outcome = WriteOutcome::Written;
    // Rows in the file; 0 unless Written.
    int rows = 0;
    // The write stopped at MaxNumRows with more rows left unread.
    bool limit_reached = false;
    // Why there is no result (no connection, the driver's error, the file
    // it could not make, the time limit); empty when it ran or was stopped.
    std::string failure;
};

// How long a run may take before it is cancelled and counts as failed.
struct RunLimit {
    int seconds = 0;  // 0: no limit
    // A process that ends after the run need not wait for a driver that
    // ignores the cancel; the connection is unusable afterwards.
    bool abandon_stuck_driver = false;
};

// A text line of the file is ended by CR LF; these bytes inside a text are
// carried as the escape byte and a letter, so that values arrive whole.
inline constexpr char kResultEscape = '\x1B';

// "Quarnel-<pid>.tmp": each process has its own result file, so that two
// instances never read or delete each other's rows.
std::string ResultFileName();
// The parts of that name around the process id.
inline constexpr const char* kResultFilePrefix = "Quarnel-";
inline constexpr const char* kResultFileSuffix = ".tmp";
std::string ComposeQuerySql(int query);
// Executes `sql` and streams its column names and at most MaxNumRows rows
// into the result file at `path`. While the statement executes, `report`
// is asked on this thread whether to stop, so the caller can keep its
// windows alive; a stop cancels the statement.
WriteResult WriteResultFile(const std::string& sql, const std::string& path,
                            const RunReport& report = {}, const RunLimit& limit = {});
// The text of a run that ran into its time limit.
std::string TimeLimitText(int seconds);
// The texts of a result file that could not be made or opened.
std::string ResultFileFailedText(const std::string& path);
std::string ResultFileOpenFailedText(const std::string& path);

}  // namespace quarnel
