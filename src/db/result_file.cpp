#include "db/result_file.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "config/settings.h"
#include "db/database_connection.h"
#include "platform/stream_file.h"

namespace quarnel {

namespace {

namespace p = platform;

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

using Clock = std::chrono::steady_clock;

// What the run's own thread does while the driver executes: ask whether to
// stop (the caller keeps its windows alive meanwhile) and hold the time limit.
struct ExecuteWait {
    const RunReport& report;
    RunLimit limit;
    Clock::time_point deadline{};
    bool shown = false;
    bool stopped = false;
    bool timed_out = false;
    Clock::time_point cancelled_at{};

    DriverWait operator()() {
        if (!shown) {
            shown = true;
            ReportStarted(report, RunPhase::Execute);
        }
        const bool stop = StopRequested(report, RunPhase::Execute);
        const auto now = Clock::now();
        if (stopped || timed_out) {
            // A driver that ignores the cancel holds the run; only a process
            // that ends afterwards may walk away from it.
            return limit.abandon_stuck_driver && now - cancelled_at > kCancelGrace
                       ? DriverWait::Abandon
                       : DriverWait::GoOn;
        }
        stopped = stop;
        timed_out = !stopped && limit.seconds > 0 && now >= deadline;
        if (stopped || timed_out) {
            cancelled_at = now;
            return DriverWait::Cancel;
        }
        return DriverWait::GoOn;
    }

    static constexpr auto kCancelGrace = std::chrono::seconds(5);
};

// Why a write gave no result.
std::string FailureText(WriteOutcome outcome, const std::string& path, int time_limit) {
    switch (outcome) {
        case WriteOutcome::NotConnected:
            return kNoConnectionText;
        case WriteOutcome::QueryFailed:
            return LastDatabaseError();
        case WriteOutcome::FileFailed:
            return ResultFileFailedText(path);
        case WriteOutcome::TimedOut:
            return TimeLimitText(time_limit);
        case WriteOutcome::Written:
        case WriteOutcome::Stopped:
            break;
    }
    return "";
}

}  // namespace

std::string ResultFileName() {
    return "Quarnel-" + std::to_string(p::ProcessId()) + ".tmp";
}

std::string ResultFileFailedText(const std::string& path) {
    return "Die temporäre Datei '" + path + "' konnte nicht erstellt werden!";
}

std::string ResultFileOpenFailedText(const std::string& path) {
    return "Die temporäre Ergebnisdatei '" + path + "' konnte nicht geöffnet werden!";
}

std::string TimeLimitText(int seconds) {
    return "Die Abfrage wurde nach " + std::to_string(seconds) +
           " Sekunden abgebrochen (Zeitlimit).";
}

std::string ComposeQuerySql(int query) {
    const QueryDefinition& q = Settings().queries.at(static_cast<std::size_t>(query));
    // A query of the key column alone has no other columns to separate.
    const std::string columns = q.Selectstring2.empty() ? "" : ", " + q.Selectstring2;
    return "Select " + q.Selectstring1 + columns + "\nFrom " + q.Fromstring + "\nWhere " +
           q.Wherestring;
}

namespace {

// How the rows of an executed statement went into the file.
struct RowsWritten {
    WriteOutcome outcome = WriteOutcome::Written;
    std::int32_t rows = 0;
    bool limit_reached = false;
};

// Streams the executed statement's column names and rows into `out`.
RowsWritten WriteRows(FileWriter& out, const RunReport& report, const RunLimit& limit,
                      Clock::time_point deadline) {
    const ProgramSettings& settings = Settings();
    RowsWritten written;
    out.Int32(0);
    const int columns = ResultColumnCount();
    out.Int32(columns);
    for (int column = 0; column < columns; ++column) {
        const std::string name = ResultColumnName(column);
        out.Line(name.empty() ? "***" : name);
    }
    std::string value;
    bool stop = false;
    bool reported = false;
    // The fetch comes first: a limit or a stop still takes one more row.
    for (std::int32_t& rows = written.rows;; ++rows) {
        const FetchStatus fetched = FetchNextRow();
        bool read = fetched == FetchStatus::Row;
        if (!read || stop || !out.ok) {
            if (fetched == FetchStatus::Failed) {
                written.outcome = WriteOutcome::QueryFailed;
            }
            break;
        }
        if (rows >= settings.MaxNumRows) {
            written.limit_reached = true;
            break;
        }
        for (int column = 0; column < columns && read; ++column) {
            read = ReadColumnText(column, value);
            out.Line(value);
        }
        if (!read) {
            written.outcome = WriteOutcome::QueryFailed;
            break;
        }
        if (rows % 100 == 0 && limit.seconds > 0 && Clock::now() >= deadline) {
            written.outcome = WriteOutcome::TimedOut;
            break;
        }
        if (rows > settings.FeedbackFromRowxOn && rows % 100 == 0) {
            if (!reported) {
                reported = true;
                ReportStarted(report, RunPhase::Write);
            }
            ReportProgress(report, RunPhase::Write, rows, 0);
            stop = StopRequested(report, RunPhase::Write);
        }
    }
    return written;
}

}  // namespace

WriteResult WriteResultFile(const std::string& sql, const std::string& path,
                            const RunReport& report, const RunLimit& limit) {
    WriteResult result;
    auto failed = [&](WriteOutcome outcome) {
        result.outcome = outcome;
        result.rows = 0;
        result.limit_reached = false;
        result.failure = FailureText(outcome, path, limit.seconds);
        return result;
    };
    if (!Connected()) {
        return failed(WriteOutcome::NotConnected);
    }
    FileWriter out;
    if (!p::CreateStreamFile(path, out.file)) {
        return failed(WriteOutcome::FileFailed);
    }
    out.buffer.reserve(kWriteBufferBytes + 4096);
    const auto deadline = Clock::now() + std::chrono::seconds(limit.seconds);
    ExecuteWait wait{report, limit, deadline, false, false, false, {}};
    // One row past the limit tells whether rows were left over.
    const std::int64_t max_rows = std::max(Settings().MaxNumRows, 0) + std::int64_t{1};
    const bool executed = ExecuteQuery(sql, std::ref(wait), max_rows);
    if (wait.shown) {
        ReportEnded(report, RunPhase::Execute);
    }
    RowsWritten written;
    if (wait.stopped) {
        // Nothing was fetched: the stop ends the run as it would at the first row.
        out.Int32(0);
        out.Int32(0);
        result.outcome = WriteOutcome::Stopped;
    } else if (wait.timed_out || !executed) {
        out.ErrorForm(
            failed(wait.timed_out ? WriteOutcome::TimedOut : WriteOutcome::QueryFailed).failure);
    } else {
        written = WriteRows(out, report, limit, deadline);
        // A result cut short by an error must not pass for the whole one:
        // the file holds the error form instead of the rows so far.
        if (written.outcome != WriteOutcome::Written) {
            out.Restart();
            out.ErrorForm(failed(written.outcome).failure);
            written.rows = 0;
        }
        result.limit_reached = written.limit_reached;
        // The rows are in the file now; the driver's copy of them can go.
        CloseQueryResult();
        ReportEnded(report, RunPhase::Write);
    }
    if (!out.Finish(written.rows)) {
        // A file that could not be written whole would be read as a result.
        return failed(WriteOutcome::FileFailed);
    }
    result.rows = written.rows;
    return result;
}

}  // namespace quarnel
