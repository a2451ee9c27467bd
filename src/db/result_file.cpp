#include "db/result_file.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "config/settings.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "core/status_line.h"
#include "db/database_connection.h"
#include "platform/stream_file.h"
#include "platform/toolkit.h"

namespace quarnel {

namespace {

namespace p = platform;

struct ResultFileState {
    int CancelRequested = 0;
    WriteOutcome outcome = WriteOutcome::Written;
    bool limit_reached = false;
    int time_limit = 0;  // seconds of the last run's limit
    // When PollCancel last let the toolkit run.
    std::chrono::steady_clock::time_point toolkit_ran;
};

constexpr auto kToolkitInterval = std::chrono::milliseconds(30);

ResultFileState g_state;

// Far above the 4 KiB the format was made with: fewer system calls, and
// still a fixed amount of memory whatever the result's size.
constexpr std::size_t kWriteBufferBytes = 256 * 1024;

bool NeedsEscape(char c) {
    return c == '\r' || c == '\n' || c == '\0' || c == kResultEscape;
}

// The result file being written: bytes gather in `buffer` and go out when
// it is full. A failed write makes every later one a no-op.
struct FileWriter {
    p::StreamFile file;
    std::string buffer;
    bool ok = true;

    void Flush() {
        if (ok && !buffer.empty()) {
            ok = p::WriteStreamFile(file, buffer.data(), buffer.size());
        }
        buffer.clear();
    }
    void Int32(std::int32_t value) {
        const auto bits = static_cast<std::uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8) {
            buffer.push_back(static_cast<char>((bits >> shift) & 0xFF));
        }
    }
    void Line(const std::string& text) {
        const auto special = std::find_if(text.begin(), text.end(), NeedsEscape);
        buffer.append(text.begin(), special);
        for (auto it = special; it != text.end(); ++it) {
            switch (*it) {
                case '\r':
                    buffer += {kResultEscape, 'r'};
                    break;
                case '\n':
                    buffer += {kResultEscape, 'n'};
                    break;
                case '\0':
                    buffer += {kResultEscape, '0'};
                    break;
                case kResultEscape:
                    buffer += {kResultEscape, 'e'};
                    break;
                default:
                    buffer.push_back(*it);
            }
        }
        buffer += "\r\n";
        if (buffer.size() >= kWriteBufferBytes) {
            Flush();
        }
    }
    // Starts the file anew, for the error form after rows went out.
    void Restart() {
        buffer.clear();
        ok = ok && p::EmptyStreamFile(file);
    }
    void ErrorForm(const std::string& text) {
        Int32(0);
        Int32(1);
        Line("Fehler!");
        Line(text);
    }
    // Writes the rest, puts the row count into the header and closes.
    bool Finish(std::int32_t rows) {
        Flush();
        char header[4];
        const auto bits = static_cast<std::uint32_t>(rows);
        for (int byte = 0; byte < 4; ++byte) {
            header[byte] = static_cast<char>((bits >> (8 * byte)) & 0xFF);
        }
        ok = ok && p::WriteStreamFileAt(file, 0, header, sizeof header);
        p::CloseStreamFile(file);
        return ok;
    }
};

int StatusWindow(FeedbackTarget target) {
    return target == FeedbackTarget::MainWindow ? p::kMainWindow : p::kMessageWindow;
}

std::string FileFailedText() {
    return "Die temporäre Datei '" + App().ResultFilePath + "' konnte nicht erstellt werden!";
}

void ShowFileFailed() {
    p::ShowMessageBox(p::MessageIcon::Error, p::MessageButtons::Ok, FileFailedText());
}

bool IsStopClick(const p::Event& event) {
    return event.kind == p::EventKind::Gadget && event.window == p::kMainWindow &&
           event.id == kStopButton;
}

using Clock = std::chrono::steady_clock;

// What the run's own thread does while the driver executes: keep the
// windows painted, let the stop button cancel, hold the time limit. Input
// other than the stop click stays queued for after the run.
struct ExecuteWait {
    FeedbackTarget target;
    RunLimit limit;
    Clock::time_point deadline{};
    // Events queued before the run are not clicks on its stop button.
    int queued_before = 0;
    bool shown = false;
    bool stopped = false;
    bool timed_out = false;
    Clock::time_point cancelled_at{};

    DriverWait operator()() {
        // Only a main-window run has a stop button; it is usable before the
        // toolkit takes the input that may hold a click on it.
        const bool stoppable = target == FeedbackTarget::MainWindow;
        if (!shown) {
            shown = true;
            if (stoppable) {
                SwitchRunButtons(true);
            }
            SetStatusLine(StatusWindow(target), kStatusMessage, "Abfrage wird ausgeführt");
        }
        p::LetToolkitRun();
        const auto now = Clock::now();
        const bool stop_click = stoppable && p::TakeQueuedEventsIf(IsStopClick, queued_before) > 0;
        if (stopped || timed_out) {
            // A driver that ignores the cancel holds the run; only a process
            // that ends afterwards may walk away from it.
            return limit.abandon_stuck_driver && now - cancelled_at > kCancelGrace
                       ? DriverWait::Abandon
                       : DriverWait::GoOn;
        }
        stopped = stop_click;
        timed_out = !stopped && limit.seconds > 0 && now >= deadline;
        if (stopped || timed_out) {
            cancelled_at = now;
            return DriverWait::Cancel;
        }
        return DriverWait::GoOn;
    }

    static constexpr auto kCancelGrace = std::chrono::seconds(5);
};

}  // namespace

std::string ResultFileName() {
    return "Quarnel-" + std::to_string(p::ProcessId()) + ".tmp";
}

std::string ComposeQuerySql(int query) {
    const QueryDefinition& q = Settings().queries.at(static_cast<std::size_t>(query));
    // A query of the key column alone has no other columns to separate.
    const std::string columns = q.Selectstring2.empty() ? "" : ", " + q.Selectstring2;
    return "Select " + q.Selectstring1 + columns + "\nFrom " + q.Fromstring + "\nWhere " +
           q.Wherestring;
}

int WriteResultFile(const std::string& sql, FeedbackTarget target, const RunLimit& limit) {
    g_state.limit_reached = false;
    g_state.time_limit = limit.seconds;
    if (!Connected()) {
        g_state.outcome = WriteOutcome::NotConnected;
        return 0;
    }
    const ProgramSettings& settings = Settings();
    const std::string& path = App().ResultFilePath;
    p::SetStatusIcon(p::kMainWindow, kStatusIdentity, kImageLampBusy);
    FileWriter out;
    if (!p::CreateStreamFile(path, out.file)) {
        ShowFileFailed();
        p::SetStatusIcon(p::kMainWindow, kStatusIdentity, kImageLampConnected);
        g_state.outcome = WriteOutcome::FileFailed;
        return 0;
    }
    out.buffer.reserve(kWriteBufferBytes + 4096);
    std::int32_t written = 0;
    const auto started = Clock::now();
    const auto deadline = started + std::chrono::seconds(limit.seconds);
    ExecuteWait wait{target, limit, deadline, p::QueuedEventCount(), false, false, false, {}};
    const bool executed = ExecuteQuery(sql, std::ref(wait));
    const int window = StatusWindow(target);
    if (wait.shown) {
        SetStatusLine(window, kStatusMessage, "");
        if (target == FeedbackTarget::MainWindow) {
            SwitchRunButtons(false);
        }
    }
    if (wait.stopped) {
        // Nothing was fetched: the stop ends the run as it would at the first row.
        out.Int32(0);
        out.Int32(0);
        g_state.outcome = WriteOutcome::Stopped;
    } else if (wait.timed_out || !executed) {
        g_state.outcome = wait.timed_out ? WriteOutcome::TimedOut : WriteOutcome::QueryFailed;
        out.ErrorForm(WriteFailureText());
    } else {
        out.Int32(0);
        const int columns = ResultColumnCount();
        out.Int32(columns);
        for (int column = 0; column < columns; ++column) {
            const std::string name = ResultColumnName(column);
            out.Line(name.empty() ? "***" : name);
        }
        std::string value;
        g_state.outcome = WriteOutcome::Written;
        // The fetch comes first: a limit or a stop still takes one more row.
        for (;;) {
            const FetchStatus fetched = FetchNextRow();
            bool read = fetched == FetchStatus::Row;
            if (!read || g_state.CancelRequested != 0 || !out.ok) {
                if (fetched == FetchStatus::Failed) {
                    g_state.outcome = WriteOutcome::QueryFailed;
                }
                break;
            }
            if (written >= settings.MaxNumRows) {
                g_state.limit_reached = true;
                break;
            }
            for (int column = 0; column < columns && read; ++column) {
                read = ReadColumnText(column, value);
                out.Line(value);
            }
            if (!read) {
                g_state.outcome = WriteOutcome::QueryFailed;
                break;
            }
            if (written % 100 == 0 && limit.seconds > 0 && Clock::now() >= deadline) {
                g_state.outcome = WriteOutcome::TimedOut;
                break;
            }
            if (written > settings.FeedbackFromRowxOn && written % 100 == 0) {
                if (target == FeedbackTarget::MainWindow) {
                    SwitchRunButtons(true);
                }
                SetStatusLine(window, kStatusProgress, std::to_string(written));
                SetStatusLine(window, kStatusMessage, "Ergebnismenge wird erzeugt");
                // Polling takes every pending event as a drain would, and a
                // stop click among them is not lost.
                const bool stop = PollCancel();
                if (target == FeedbackTarget::MainWindow) {
                    g_state.CancelRequested = stop ? 1 : 0;
                }
            }
            ++written;
        }
        // A result cut short by an error must not pass for the whole one:
        // the file holds the error form instead of the rows so far.
        if (g_state.outcome != WriteOutcome::Written) {
            out.Restart();
            out.ErrorForm(WriteFailureText());
            written = 0;
            g_state.limit_reached = false;
        }
        // The rows are in the file now; the driver's copy of them can go.
        CloseQueryResult();
        SetStatusLine(window, kStatusProgress, "");
        SetStatusLine(window, kStatusMessage, "");
        if (target == FeedbackTarget::MainWindow) {
            SwitchRunButtons(false);
        }
        g_state.CancelRequested = 0;
    }
    if (!out.Finish(written)) {
        // A file that could not be written whole would be read as a result.
        ShowFileFailed();
        g_state.outcome = WriteOutcome::FileFailed;
        written = 0;
    }
    p::SetStatusIcon(p::kMainWindow, kStatusIdentity, kImageLampConnected);
    return written;
}

WriteOutcome LastWriteOutcome() {
    return g_state.outcome;
}

bool LastWriteReachedLimit() {
    return g_state.limit_reached;
}

std::string TimeLimitText(int seconds) {
    return "Die Abfrage wurde nach " + std::to_string(seconds) +
           " Sekunden abgebrochen (Zeitlimit).";
}

std::string WriteFailureText() {
    switch (g_state.outcome) {
        case WriteOutcome::NotConnected:
            return kNoConnectionText;
        case WriteOutcome::QueryFailed:
            return LastDatabaseError();
        case WriteOutcome::FileFailed:
            return FileFailedText();
        case WriteOutcome::TimedOut:
            return TimeLimitText(g_state.time_limit);
        case WriteOutcome::Written:
        case WriteOutcome::Stopped:
            break;
    }
    return "";
}

bool PollCancel() {
    // Letting the toolkit take new input and paint costs more than reading a
    // row; at this rate the window still repaints smoothly and a click is
    // seen within a few milliseconds.
    const auto now = std::chrono::steady_clock::now();
    bool stop = false;
    auto take = p::TakeQueuedEvent;
    if (now - g_state.toolkit_ran >= kToolkitInterval) {
        g_state.toolkit_ran = now;
        take = p::TakeEvent;
    }
    for (p::Event event = take(); event.kind != p::EventKind::None; event = p::TakeQueuedEvent()) {
        stop = stop || (event.kind == p::EventKind::Gadget && event.window == p::kMainWindow &&
                        event.id == kStopButton);
    }
    return stop;
}

int& CancelRequested() {
    return g_state.CancelRequested;
}

void SwitchRunButtons(bool running) {
    p::SetControlEnabled(kRunFieldButton, !running);
    p::SetControlEnabled(kStopButton, running);
}

std::string PercentText(std::int64_t part, std::int64_t whole) {
    // A damaged file may announce no rows at all; its progress shows 0%.
    const long long percent = whole == 0 ? 0 : std::llround(100.0 / whole * part);
    return std::to_string(percent) + "%";
}

}  // namespace quarnel
