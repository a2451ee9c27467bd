// Report list throughput: 100,000 rows of 5 columns with a colour per row,
// filled at once and row by row, auto-sized, sorted by each column both
// ways as a click on its title does, and the cost of the event calls that
// long loops make every hundred rows.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/toolkit.h"
#include "ui/list_sort.h"

namespace {

using namespace quarnel::platform;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 100000;
constexpr int kColumns = 5;
constexpr int kList = 60;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The row number as "#" holds it, then a number, a date in the date mask
// and two texts, in an order unrelated to the row number.
std::vector<std::string> MakeRow(int row) {
    // Six names, picked by mixed % 6; several begin with a letter outside ASCII.
    static const char* const kNames[] = {"Müller", "Meier", "Özdemir", "Schulz", "Ärmel", "Abel"};
    // The unsigned product wraps modulo 2^32, so the cells below jump about from row to row. Row 0
    // gives 0, and with it the cells "1", "-100000.0", "01.01.1970", "Müller 0" and "Wert 0 äöü".
    const unsigned mixed = static_cast<unsigned>(row) * 2654435761u;
    std::vector<std::string> cells;
    cells.reserve(kColumns);
    cells.push_back(std::to_string(row + 1));
    // The number runs from -100000 to 99999, with a fraction of 0 to 99 written without a leading
    // zero, so 5 gives ".5".
    cells.push_back(std::to_string(static_cast<int>(mixed % 200000) - 100000) + "." +
                    std::to_string(mixed % 100));
    char date[16];
    // Day 1 to 28, month 1 to 12 and year 1970 to 2029, so every date exists whatever the month.
    std::snprintf(date, sizeof date, "%02u.%02u.%04u", mixed % 28 + 1, mixed / 28 % 12 + 1,
                  mixed / 336 % 60 + 1970);
    cells.push_back(date);
    cells.push_back(std::string(kNames[mixed % 6]) + " " + std::to_string(mixed % 9973));
    cells.push_back("Wert " + std::to_string(row * kColumns) + " äöü");
    return cells;
}

std::int32_t ColorOf(int row) {
    return row % 2 == 0 ? 0xEEEEEE : -1;
}

void Report(const char* stage, double ms) {
    std::printf("%-34s %10.1f ms\n", stage, ms);
}

}  // namespace

int main(int argc, char** argv) {
    // The last argument 0 keeps a platform already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!InitToolkit(argc, argv)) {
        std::fprintf(stderr, "list_bench: no display\n");
        return 1;
    }
    WindowOptions options;
    options.title = "list_bench";
    options.geometry = Rect{0, 0, 765, 270};
    options.status_parts = 3;
    OpenWindow(kMessageWindow, options);
    ControlOptions list;
    list.kind = ControlKind::ReportList;
    list.id = kList;
    list.window = kMessageWindow;
    list.rect = Rect{5, 35, 575, 185};
    list.anchors = kAnchorAll;
    CreateControl(list);
    std::vector<ListColumn> columns;
    for (int column = 0; column < kColumns; ++column) {
        columns.push_back({"Spalte " + std::to_string(column), 100});
    }
    SetListColumns(kList, columns);
    // Showing the window and handling its events before the first timing keeps that work out of
    // every figure.
    ShowWindow(kMessageWindow, ShowState::Normal);
    DrainEvents();

    // Building the rows is timed on its own, so the SetListRows figure excludes it, while the
    // row-by-row figure below includes each MakeRow.
    auto start = Clock::now();
    std::vector<std::vector<std::string>> rows;
    rows.reserve(kRows);
    for (int row = 0; row < kRows; ++row) {
        rows.push_back(MakeRow(row));
    }
    const double build_ms = MillisecondsSince(start);
    Report("build rows in memory", build_ms);

    start = Clock::now();
    SetListRows(kList, std::move(rows));
    for (int row = 0; row < kRows; ++row) {
        SetListRowColor(kList, row, ColorOf(row));
    }
    // The drain is inside the timed span, so painting counts in the figure.
    DrainEvents();
    const double set_ms = MillisecondsSince(start);
    Report("SetListRows + colours + paint", set_ms);

    start = Clock::now();
    ClearList(kList);
    for (int row = 0; row < kRows; ++row) {
        AppendListRow(kList, MakeRow(row));
        SetListRowColor(kList, row, ColorOf(row));
        // Rows 0, 100, 200 and so on make 1,000 TakeEvent calls in all.
        if (row % 100 == 0) {
            TakeEvent();
        }
    }
    DrainEvents();
    const double append_ms = MillisecondsSince(start);
    Report("AppendListRow, TakeEvent per 100", append_ms);
    // A wrong count ends the run with 1 before any sort is timed.
    if (ListRowCount(kList) != kRows) {
        std::fprintf(stderr, "list_bench: %d rows instead of %d\n", ListRowCount(kList), kRows);
        return 1;
    }

    // Each column as a click on its title sorts it, and again reversed.
    quarnel::MakeListSortable(kList);
    double sort_ms = 0;
    for (int column = 0; column < kColumns; ++column) {
        for (int click = 0; click < 2; ++click) {
            start = Clock::now();
            SimulateColumnTitleClick(kList, column);
            DrainEvents();
            const double ms = MillisecondsSince(start);
            // The first click on a column must leave it sorted ascending and the second
            // descending; anything else ends the run with 1.
            if (ListSortColumn(kList) != column || ListSortAscending(kList) != (click == 0)) {
                std::fprintf(stderr, "list_bench: column %d was not sorted\n", column);
                return 1;
            }
            const std::string stage = "sort column " + std::to_string(column) +
                                      (click == 0 ? " ascending" : " descending");
            Report(stage.c_str(), ms);
            // sort_ms keeps the slowest of the ten sorts, not their sum.
            sort_ms = std::max(sort_ms, ms);
        }
    }
    SortList(kList, -1, true);
    DrainEvents();

    start = Clock::now();
    AutoSizeListColumns(kList);
    DrainEvents();
    const double autosize_ms = MillisecondsSince(start);
    Report("AutoSizeListColumns", autosize_ms);

    // Each of these two loop totals is turned into microseconds per call at the end: 50 ms over
    // 100,000 calls gives 0.50.
    start = Clock::now();
    for (int i = 0; i < kRows; ++i) {
        TakeEvent();
    }
    const double take_ms = MillisecondsSince(start);
    Report("100,000 x TakeEvent", take_ms);

    start = Clock::now();
    for (int i = 0; i < kRows; ++i) {
        DrainEvents();
    }
    const double drain_ms = MillisecondsSince(start);
    Report("100,000 x DrainEvents", drain_ms);

    // The toolkit is released before printing; every figure is already in hand.
    ReleaseToolkit();
    // Sorting against filling the list as a run does, row by row.
    std::printf("sort rows=%d sort_s=%.3f fill_s=%.3f\n", kRows, sort_ms / 1000.0,
                append_ms / 1000.0);
    std::printf(
        "list_bench: rows=%d set_rows_ms=%.1f append_ms=%.1f autosize_ms=%.1f "
        "take_event_us=%.2f drain_events_us=%.2f\n",
        kRows, set_ms, append_ms, autosize_ms, take_ms * 1000.0 / kRows, drain_ms * 1000.0 / kRows);
    return 0;
}
