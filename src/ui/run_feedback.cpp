#include "ui/run_feedback.h"

#include <chrono>
#include <cmath>

#include "core/app_state.h"
#include "core/ids.h"
#include "core/status_line.h"
#include "db/database_connection.h"
#include "platform/toolkit.h"

namespace quarnel {

namespace {

namespace p = platform;

struct RunFeedbackState {
    // When PollCancel last let the toolkit run.
    std::chrono::steady_clock::time_point toolkit_ran;
};
RunFeedbackState g_feedback;

// Letting the toolkit take new input and paint costs more than reading a
// row; at this rate the window still repaints smoothly and a click is seen
// within a few milliseconds.
constexpr auto kToolkitInterval = std::chrono::milliseconds(30);

bool IsStopClick(const p::Event& event) {
    return event.kind == p::EventKind::Gadget && event.window == p::kMainWindow &&
           event.id == kStopButton;
}

void ShowLamp(int image) {
    p::SetStatusIcon(p::kMainWindow, kStatusIdentity, image);
}

}  // namespace

RunReport WindowRunReport(RunWindow window) {
    const bool main = window == RunWindow::Main;
    const int shown_in = main ? p::kMainWindow : p::kMessageWindow;
    const int queued_before = p::QueuedEventCount();
    RunReport report;
    report.started = [main, shown_in](RunPhase phase) {
        // The stop button is usable before the toolkit takes the input that
        // may hold a click on it.
        if (main) {
            SwitchRunButtons(true);
        }
        if (phase == RunPhase::Execute) {
            SetStatusLine(shown_in, kStatusMessage, "Abfrage wird ausgeführt");
        }
    };
    report.progress = [shown_in](RunPhase phase, std::int64_t done, std::int64_t whole) {
        const bool writing = phase == RunPhase::Write;
        SetStatusLine(shown_in, kStatusProgress,
                      writing ? std::to_string(done) : PercentText(done, whole));
        SetStatusLine(shown_in, kStatusMessage,
                      writing ? "Ergebnismenge wird erzeugt" : "Ergebnismenge wird eingelesen");
    };
    report.stop_requested = [main, queued_before](RunPhase phase) {
        switch (phase) {
            case RunPhase::Execute:
                // The windows paint while the driver works; input other than
                // the stop click stays queued for after the run.
                p::LetToolkitRun();
                return main && p::TakeQueuedEventsIf(IsStopClick, queued_before) > 0;
            case RunPhase::Write: {
                // Polling takes every pending event as a drain would, and a
                // stop click among them is not lost.
                const bool stop = PollCancel();
                return main && stop;
            }
            case RunPhase::Read:
                break;
        }
        return PollCancel();
    };
    report.ended = [main, shown_in](RunPhase phase) {
        if (phase == RunPhase::Write) {
            SetStatusLine(shown_in, kStatusProgress, "");
        }
        if (phase != RunPhase::Read) {
            SetStatusLine(shown_in, kStatusMessage, "");
        }
        if (main) {
            SwitchRunButtons(false);
        }
    };
    return report;
}

WriteResult WriteRunResult(const std::string& sql, RunWindow window, const RunLimit& limit) {
    const bool connected = Connected();
    if (connected) {
        ShowLamp(kImageLampBusy);
    }
    const WriteResult result =
        WriteResultFile(sql, App().ResultFilePath, WindowRunReport(window), limit);
    if (result.outcome == WriteOutcome::FileFailed) {
        p::ShowMessageBox(p::MessageIcon::Error, p::MessageButtons::Ok, result.failure);
    }
    if (connected) {
        ShowLamp(kImageLampConnected);
    }
    return result;
}

std::optional<ResultSet> ReadRunResult(RunWindow window) {
    const std::string& path = App().ResultFilePath;
    std::optional<ResultSet> read = ReadResultFile(path, WindowRunReport(window));
    if (!read) {
        p::ShowMessageBox(p::MessageIcon::Error, p::MessageButtons::Ok,
                          ResultFileOpenFailedText(path));
    }
    return read;
}

bool PollCancel() {
    const auto now = std::chrono::steady_clock::now();
    bool stop = false;
    auto take = p::TakeQueuedEvent;
    if (now - g_feedback.toolkit_ran >= kToolkitInterval) {
        g_feedback.toolkit_ran = now;
        take = p::TakeEvent;
    }
    for (p::Event event = take(); event.kind != p::EventKind::None; event = p::TakeQueuedEvent()) {
        stop = stop || IsStopClick(event);
    }
    return stop;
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
