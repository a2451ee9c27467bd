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

int WriteResultFile(const std::string& sql, FeedbackTarget target) {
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
    if (!ExecuteQuery(sql)) {
        out.Int32(0);
        out.Int32(1);
        out.Line("Fehler!");
        out.Line(LastDatabaseError());
        g_state.outcome = WriteOutcome::QueryFailed;
    } else {
        out.Int32(0);
        const int columns = ResultColumnCount();
        out.Int32(columns);
        for (int column = 0; column < columns; ++column) {
            const std::string name = ResultColumnName(column);
            out.Line(name.empty() ? "***" : name);
        }
        const int window = StatusWindow(target);
        std::string value;
        // The fetch comes first: a limit or a stop still takes one more row.
        while (FetchNextRow() && g_state.CancelRequested == 0 && written < settings.MaxNumRows &&
               out.ok) {
            for (int column = 0; column < columns; ++column) {
                ReadColumnText(column, value);
                out.Line(value);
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
        // The rows are in the file now; the driver's copy of them can go.
        CloseQueryResult();
        SetStatusLine(window, kStatusProgress, "");
        SetStatusLine(window, kStatusMessage, "");
        if (target == FeedbackTarget::MainWindow) {
            SwitchRunButtons(false);
        }
        g_state.CancelRequested = 0;
        g_state.outcome = WriteOutcome::Written;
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

std::string WriteFailureText() {
    switch (g_state.outcome) {
        case WriteOutcome::NotConnected:
            return kNoConnectionText;
        case WriteOutcome::QueryFailed:
            return LastDatabaseError();
        case WriteOutcome::FileFailed:
            return FileFailedText();
        case WriteOutcome::Written:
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
