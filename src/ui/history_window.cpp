/*
 * Keeps the state of the "Verlauf" window and fills its chart and table from run records.
 * OpenHistoryWindow reads the history file once. It then fills the query selector from slots that
 * ran or are active, and calls ShowHistory. ShowHistory filters the runs by the chosen query and
 * period into table rows and the chart built by HistoryChart. NoteRunInHistoryWindow appends runs
 * that end while the window is open, redrawing only for the shown query. CloseHistoryWindow frees
 * the runs but keeps the chosen period for the next opening.
 */
#include "ui/history_window.h"

#include <algorithm>
#include <cstdio>

#include "config/settings.h"
#include "core/ids.h"
#include "platform/os.h"
#include "ui/control_table.h"

namespace quarnel {

namespace {

namespace p = platform;

constexpr std::int32_t kVisibleColor = 0x2060C0;
constexpr std::int32_t kHiddenColor = 0x909090;
constexpr std::int32_t kFailedColor = 0xD02020;

constexpr const char* kPeriodNames[] = {"Letzter Tag", "Letzte Woche", "Letzter Monat"};

// What the open window shows: the file's runs as read at opening, and the
// query slots its selector offers, in its order.
struct HistoryWindowState {
    std::vector<RunRecord> runs;
    std::vector<int> slots;
    int period = 1;  // index into kHistoryPeriodDays; a week at first
};
HistoryWindowState g_history_window;

std::string Number(std::int64_t value) {
    return std::to_string(value);
}

// "06.05.2024 14:03:00"
std::string TimeText(std::int64_t time) {
    // Assumes FormatRunTime yields "YYYY-MM-DD hh:mm:ss". For example, "2024-05-06 14:03:00" is
    // rearranged by offsets into "06.05.2024 14:03:00".
    const std::string iso = FormatRunTime(time);
    return iso.substr(8, 2) + "." + iso.substr(5, 2) + "." + iso.substr(0, 4) + " " +
           iso.substr(11);
}

std::string OutcomeText(RunOutcome outcome) {
    switch (outcome) {
        case RunOutcome::Ok:
            return "OK";
        case RunOutcome::Failed:
            return "Fehlgeschlagen";
        case RunOutcome::Stopped:
            return "Abgebrochen";
        case RunOutcome::Limit:
            return "Zeilenlimit erreicht";
    }
    // Reached only for a value outside the four enumerators.
    return {};
}

std::string TipText(const RunRecord& run) {
    return TimeText(run.time) + "\nErgebnis: " + OutcomeText(run.outcome) +
           "\nSichtbar: " + Number(run.visible) + "\nVersteckt: " + Number(run.hidden) +
           "\nDauer: " + Number(run.duration_ms) + " ms";
}

bool InPeriod(const RunRecord& run, int query, std::int64_t now, int days) {
    // The period is half-open, later than now minus the days and up to now; runs dated after now
    // are left out. With days = 7 the lower bound is now - 604800. The multiplication is done in
    // 64 bits.
    return run.query == query && run.time > now - days * std::int64_t{86400} && run.time <= now;
}

// Counts draw a line; a failed or stopped run has none to draw.
bool HasCounts(const RunRecord& run) {
    return run.outcome == RunOutcome::Ok || run.outcome == RunOutcome::Limit;
}

std::string SlotCaption(int slot) {
    // Slots count from 0, while a run's query number counts from 1, hence slot + 1 below.
    std::string description = Settings().queries[static_cast<std::size_t>(slot)].Description;
    if (description.empty()) {
        // A query cleared since keeps the name it ran under.
        const auto& runs = g_history_window.runs;
        // Searching from the end finds the latest run of the slot, so its description is the
        // newest one recorded.
        const auto last = std::find_if(runs.rbegin(), runs.rend(), [slot](const RunRecord& run) {
            return run.query == slot + 1;
        });
        if (last != runs.rend()) {
            description = last->description;
        }
    }
    return "Nr. " + std::to_string(slot + 1) + ": " + description;
}

// The queries that ran or may run; the one that ran last is chosen.
void FillQuerySelector() {
    auto& state = g_history_window;
    state.slots.clear();
    for (int slot = 0; slot < QuerySlotCount; ++slot) {
        const bool ran =
            std::any_of(state.runs.begin(), state.runs.end(),
                        [slot](const RunRecord& run) { return run.query == slot + 1; });
        // A slot is offered when any read run belongs to it or its query is active, so past runs
        // of a now inactive query stay reachable.
        if (ran || Settings().queries[static_cast<std::size_t>(slot)].QueryActive == 1) {
            state.slots.push_back(slot);
        }
    }
    p::ClearItems(kHistoryQuerySelector);
    for (const int slot : state.slots) {
        p::AddItem(kHistoryQuerySelector, SlotCaption(slot));
    }
    int chosen = 0;
    if (!state.runs.empty()) {
        // Selects the slot of the last record read, the one at the end of the file.
        const auto at =
            std::find(state.slots.begin(), state.slots.end(), state.runs.back().query - 1);
        chosen = static_cast<int>(at - state.slots.begin());
    }
    // With no slots offered, -1 leaves the selector without a selection.
    p::SetControlState(kHistoryQuerySelector, state.slots.empty() ? -1 : chosen);
}

}  // namespace

p::ChartContent HistoryChart(const std::vector<RunRecord>& runs, int query, std::int64_t now,
                             int days) {
    p::ChartContent chart;
    // The time axis spans the whole period even where runs are sparse.
    chart.first = now - days * std::int64_t{86400};
    chart.last = now;
    p::ChartSeries visible{"Sichtbar", kVisibleColor, false, {}};
    p::ChartSeries hidden{"Versteckt", kHiddenColor, false, {}};
    p::ChartSeries failed{"Fehlgeschlagen", kFailedColor, true, {}};
    for (const RunRecord& run : runs) {
        if (!InPeriod(run, query, now, days)) {
            continue;
        }
        // OK and limit runs add a point to both count series; a failed run adds a zero point to
        // the third series; a stopped run adds only a tip.
        if (HasCounts(run)) {
            visible.points.push_back({run.time, static_cast<double>(run.visible)});
            hidden.points.push_back({run.time, static_cast<double>(run.hidden)});
        } else if (run.outcome == RunOutcome::Failed) {
            failed.points.push_back({run.time, 0});
        }
        chart.tips.emplace_back(run.time, TipText(run));
    }
    // Runs of a file edited by hand may stand out of order.
    std::stable_sort(chart.tips.begin(), chart.tips.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Series order is visible, hidden, failed, whether or not a series has points.
    chart.series = {std::move(visible), std::move(hidden), std::move(failed)};
    return chart;
}

void OpenHistoryWindow() {
    // An open window is only brought forward; its runs are not read again from the file.
    if (p::IsWindowOpen(p::kHistoryWindow)) {
        p::ShowWindow(p::kHistoryWindow, p::ShowState::Normal);
        p::ActivateWindow(p::kHistoryWindow);
        return;
    }
    p::WindowOptions options;
    options.title = "Verlauf";
    options.geometry = {0, 0, 900, 440};
    options.sizable = true;
    if (!p::OpenWindow(p::kHistoryWindow, options)) {
        return;
    }
    // The table keeps its right edge and its height follows the window, while the chart stretches
    // in every direction.
    const int right = p::kAnchorTop | p::kAnchorRight | p::kAnchorBottom;
    const ControlRow controls[] = {
        {p::ControlKind::Label, kHistoryQueryLabel, {8, 11, 55, 20}, p::kAnchorTopLeft, "Abfrage:"},
        {.kind = p::ControlKind::ComboBox,
         .id = kHistoryQuerySelector,
         .rect = {65, 8, 260, 22},
         .name = "Abfrage"},
        {p::ControlKind::Label,
         kHistoryRangeLabel,
         {340, 11, 60, 20},
         p::kAnchorTopLeft,
         "Zeitraum:"},
        {.kind = p::ControlKind::ComboBox,
         .id = kHistoryRangeSelector,
         .rect = {402, 8, 130, 22},
         .name = "Zeitraum"},
        {.kind = p::ControlKind::Chart,
         .id = kHistoryChart,
         .rect = {8, 38, 496, 394},
         .anchors = p::kAnchorAll,
         .name = "Diagramm der sichtbaren und versteckten Datensätze je Lauf"},
        {.kind = p::ControlKind::ReportList,
         .id = kHistoryTable,
         .rect = {510, 38, 382, 394},
         .anchors = right,
         .name = "Tabelle der Läufe"},
    };
    // Table order is the Tab and screen-reader order, so each label comes before the selector it
    // names.
    CreateControls(p::kHistoryWindow, controls);
    p::SetListColumns(
        kHistoryTable,
        {{"Zeit", 118}, {"Ergebnis", 80}, {"Sichtbar", 50}, {"Versteckt", 55}, {"Dauer (ms)", 58}});
    for (const char* name : kPeriodNames) {
        p::AddItem(kHistoryRangeSelector, name);
    }
    // Restores the period chosen before the window was last closed.
    p::SetControlState(kHistoryRangeSelector, g_history_window.period);
    p::AddShortcut(p::kHistoryWindow, p::kKeyEscape, false, kMenuHistoryEscape);
    // Runs must be read before FillQuerySelector, which needs them for its slots, and that must
    // come before ShowHistory, which reads the selection.
    g_history_window.runs = ReadRunHistory();
    FillQuerySelector();
    ShowHistory();
    p::CenterWindowOn(p::kHistoryWindow, p::kMainWindow);
    p::ShowWindow(p::kHistoryWindow, p::ShowState::Normal);
    p::ActivateWindow(p::kHistoryWindow);
    p::SetFocus(kHistoryQuerySelector);
}

void ShowHistory() {
    if (!p::IsWindowOpen(p::kHistoryWindow)) {
        return;
    }
    auto& state = g_history_window;
    // Clamping turns a missing selection (-1) into the first period and keeps the index inside
    // kHistoryPeriodDays.
    state.period = std::clamp(p::ControlState(kHistoryRangeSelector), 0, 2);
    const int chosen = p::ControlState(kHistoryQuerySelector);
    const int query = chosen >= 0 && chosen < static_cast<int>(state.slots.size())
                          ? state.slots[static_cast<std::size_t>(chosen)] + 1
                          : 0;
    const int days = kHistoryPeriodDays[state.period];
    const std::int64_t now = p::LocalNow();
    std::vector<std::vector<std::string>> rows;
    // Walking from the end puts the last run in the list at the top of the table.
    for (auto run = state.runs.rbegin(); run != state.runs.rend(); ++run) {
        if (InPeriod(*run, query, now, days)) {
            rows.push_back({TimeText(run->time), OutcomeText(run->outcome), Number(run->visible),
                            Number(run->hidden), Number(run->duration_ms)});
        }
    }
    p::SetListRows(kHistoryTable, std::move(rows));
    p::SetChart(kHistoryChart, HistoryChart(state.runs, query, now, days));
}

void NoteRunInHistoryWindow(const RunRecord& run) {
    if (!p::IsWindowOpen(p::kHistoryWindow)) {
        return;
    }
    auto& state = g_history_window;
    // The run is kept even for another query, so choosing that query later shows it.
    state.runs.push_back(run);
    const int chosen = p::ControlState(kHistoryQuerySelector);
    // Redraws only when the run belongs to the query on display, sparing a rebuild otherwise.
    if (chosen >= 0 && chosen < static_cast<int>(state.slots.size()) &&
        state.slots[static_cast<std::size_t>(chosen)] + 1 == run.query) {
        ShowHistory();
    }
}

void CloseHistoryWindow() {
    p::CloseWindow(p::kHistoryWindow);
    // Clearing and shrinking release the runs' memory; slots and period remain in the state.
    g_history_window.runs.clear();
    g_history_window.runs.shrink_to_fit();
}

}  // namespace quarnel
