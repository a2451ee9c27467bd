// Composing a stored query's SQL and writing a result into the result file:
// the one hand-over between fetching rows and reading them back.
#pragma once

#include <cstdint>
#include <string>

namespace quarnel {

// Where a phase reports progress: the main window (with its stop and
// run-field buttons switched) or the message window's status line.
enum class FeedbackTarget { MainWindow, MessageWindow };

// How the last WriteResultFile ended, so that a failure is not taken for an
// empty result. A failed fetch is QueryFailed too; Stopped is a stop click
// while the statement still executed, TimedOut a run past its time limit.
enum class WriteOutcome { Written, NotConnected, FileFailed, QueryFailed, Stopped, TimedOut };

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
// into the result file; returns the number of rows written. While the
// statement executes the windows stay painted, other input waits in the
// queue, and a click on the stop button cancels the statement.
int WriteResultFile(const std::string& sql, FeedbackTarget target, const RunLimit& limit = {});
WriteOutcome LastWriteOutcome();
// The last write stopped at MaxNumRows with more rows left unread.
bool LastWriteReachedLimit();
// The text of a run that ran into its time limit.
std::string TimeLimitText(int seconds);
// Why the last WriteResultFile gave no result (no connection, the driver's
// error, the file it could not make); empty when it ran.
std::string WriteFailureText();
// Takes every pending window event; true when one was a click on the main
// window's stop button. The others are dropped. The toolkit takes new input
// and paints at most every few milliseconds, however often this is called.
bool PollCancel();
// Set when a stop click was seen; cleared again by the phase that saw it.
int& CancelRequested();
// While a main-window phase runs, the stop button is usable and the
// run-field button is not; afterwards the other way round.
void SwitchRunButtons(bool running);
// "N%" for progress figures: part of whole, rounded to the nearest percent.
std::string PercentText(std::int64_t part, std::int64_t whole);

}  // namespace quarnel
