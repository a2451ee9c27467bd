// The history file and window: appending a run's line to a file of nearly
// 100,000 lines (a cut back to them included), and opening the window
// "Verlauf" on a month of one-minute runs (43,200 points per query) until it
// has painted once.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "config/settings.h"
#include "core/ids.h"
#include "platform/os.h"
#include "platform/toolkit.h"
#include "records/run_history.h"
#include "ui/history_window.h"
#include "ui/main_window.h"

namespace {

using namespace quarnel;
using namespace quarnel::bench;

// Both the last minute of the month WriteMonth writes and the time main sets, so the newest run of
// that month falls on it exactly.
constexpr std::int64_t kEnd = 1715004180;  // 06.05.2024 14:03:00
constexpr int kMonthOfMinutes = 30 * 24 * 60;
constexpr int kAppends = 3000;
constexpr int kRounds = 3;

// Run i of a query fails at every 97th i (0, 97, 194, ...) with its fifth and sixth fields at
// zero; otherwise the fifth field steps up once per 60 runs and wraps after 25 steps, and the
// sixth steps up once per 240 runs and wraps after 7. The last field runs from 20 to 69.
RunRecord RunAt(std::int64_t time, int query, int i) {
    const RunOutcome outcome = i % 97 == 0 ? RunOutcome::Failed : RunOutcome::Ok;
    return RunRecord{time,
                     query,
                     query == 1 ? "Offene Aufträge" : "Lager unter Mindestbestand",
                     outcome,
                     outcome == RunOutcome::Ok ? (i / 60) % 25 : 0,
                     outcome == RunOutcome::Ok ? (i / 240) % 7 : 0,
                     20 + i % 50};
}

bool WriteText(const std::string& text) {
    // Truncates the history file, so whatever it held is replaced; the result is whether the flush
    // succeeded.
    std::ofstream file(kRunHistoryName, std::ios::binary | std::ios::trunc);
    file << text;
    return static_cast<bool>(file.flush());
}

// The runs of query 1 last, so that the window shows it first.
bool WriteMonth() {
    std::string text;
    for (int i = 0; i < kMonthOfMinutes; ++i) {
        // i = 0 gives kEnd - 43,199 * 60 and the last i gives kEnd itself, so runs are one minute
        // apart; query 2's line sits 20 seconds before query 1's, and the file ends up with 86,400
        // lines in time order.
        const std::int64_t time = kEnd - (kMonthOfMinutes - 1 - i) * 60;
        text += FormatRunLine(RunAt(time - 20, 2, i));
        text += FormatRunLine(RunAt(time, 1, i));
    }
    return WriteText(text);
}

}  // namespace

int main(int argc, char** argv) {
    if (!StartToolkit("history", argc, argv)) {
        return 1;
    }
    const auto dir = ScratchFolder("history");
    const auto home = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    platform::SetTestLocalTime(kEnd);
    int status = 1;

    // Appends onto a file a few hundred lines short of its cut, so that
    // the cut falls among them.
    std::string start_text;
    // The file starts 1,500 lines below kRunHistoryLines + kRunHistorySlack, the most the check
    // after the loop accepts, so the second half of the 3,000 appends goes past that size.
    const int before = static_cast<int>(kRunHistoryLines + kRunHistorySlack) - kAppends / 2;
    for (int i = 0; i < before; ++i) {
        // The lines are one second apart and end just before kEnd, with queries 1 to 10 in turn;
        // the appends carry on from kEnd.
        start_text += FormatRunLine(RunAt(kEnd - before + i, 1 + i % 10, i));
    }
    double append_mean_ms = 0, append_first_ms = 0, append_max_ms = 0, append_median_ms = 0;
    bool appended = WriteText(start_text);
    std::vector<double> times;
    // Stops at the first failed append; appended then stays false and all four figures stay zero.
    for (int i = 0; i < kAppends && appended; ++i) {
        const auto start = Clock::now();
        appended = AppendRunRecord(RunAt(kEnd + i, 1 + i % 10, i));
        times.push_back(SecondsSince(start) * 1000);
    }
    if (appended) {
        append_first_ms = times.front();
        append_max_ms = *std::max_element(times.begin(), times.end());
        for (const double t : times) {
            // Dividing each time by kAppends yields the mean only because every append succeeded
            // when this runs.
            append_mean_ms += t / kAppends;
        }
        std::sort(times.begin(), times.end());
        // With 3,000 times this is the sorted element at index 1,500, the upper of the two middle
        // ones.
        append_median_ms = times[times.size() / 2];
    }
    // The lines left after the cuts, which the check below requires to lie between
    // kRunHistoryLines and kRunHistoryLines + kRunHistorySlack.
    const std::size_t kept = ReadRunHistory().size();

    // The window on a month of runs of two queries, the month chosen.
    SetInitialSettings();
    ProgramSettings& settings = Settings();
    settings.queries[0].Description = "Offene Aufträge";
    settings.queries[1].Description = "Lager unter Mindestbestand";
    settings.Main_X = 10;
    settings.Main_Y = 10;
    settings.Main_Width = 500;
    settings.Main_Height = 300;
    CreateMainWindow();
    double open_s = 1e9;
    int points = -1;
    int rows = -1;
    // WriteMonth truncates the file, so the window sees only the month and none of the appended
    // lines.
    if (WriteMonth()) {
        // An untimed opening sets the range selector to state 2 and applies it with ShowHistory
        // before the timed rounds reopen the window.
        OpenHistoryWindow();
        platform::SetControlState(kHistoryRangeSelector, 2);
        ShowHistory();
        CloseHistoryWindow();
        for (int round = 0; round < kRounds; ++round) {
            const auto start = Clock::now();
            OpenHistoryWindow();
            platform::DrainEvents();
            // A picture of the window makes sure the chart was drawn.
            platform::GrabWindow(platform::kHistoryWindow, "history.png");
            open_s = std::min(open_s, SecondsSince(start));
            // Each query has 43,200 runs in the month, so the check that the two series together
            // and the table each hold 43,200 means only one query's runs are shown; the counts
            // come from the last round.
            points = platform::ChartPointCount(kHistoryChart, 0) +
                     platform::ChartPointCount(kHistoryChart, 2);
            rows = platform::ListRowCount(kHistoryTable);
            CloseHistoryWindow();
        }
    }
    std::printf("%-34s %8.3f ms (goal 1)\n", "AppendRunRecord, mean", append_mean_ms);
    std::printf("%-34s %8.3f ms\n", "AppendRunRecord, median", append_median_ms);
    std::printf("%-34s %8.3f ms\n", "AppendRunRecord, first of process", append_first_ms);
    std::printf("%-34s %8.3f ms\n", "AppendRunRecord, slowest (the cut)", append_max_ms);
    std::printf("%-34s %8.3f s  (goal 1)\n", "open Verlauf on a month", open_s);
    if (appended && kept >= kRunHistoryLines && kept <= kRunHistoryLines + kRunHistorySlack &&
        points == kMonthOfMinutes && rows == kMonthOfMinutes) {
        status = 0;
    } else {
        std::fprintf(stderr, "history: appended %d, kept %zu, points %d, rows %d\n",
                     appended ? 1 : 0, kept, points, rows);
    }
    std::printf(
        "history appends=%d append_mean_ms=%.3f append_max_ms=%.3f month_points=%d "
        "open_s=%.3f peak_mb=%.1f\n",
        kAppends, append_mean_ms, append_max_ms, points, open_s, PeakMegabytes());
    platform::ReleaseToolkit();
    std::filesystem::current_path(home);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return status;
}
