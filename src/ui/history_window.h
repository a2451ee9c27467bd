// The window "Verlauf": per query, the visible and hidden records of its
// runs over the last day, week or month, failed runs marked, and beside the
// chart a table of the same runs for the keyboard and a screen reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/toolkit.h"
#include "records/run_history.h"

namespace quarnel {

// Opens the window (or brings it forward) with the history file as it is now.
void OpenHistoryWindow();
// Shows the runs of the chosen query in the chosen period.
void ShowHistory();
void CloseHistoryWindow();
// A run that just ended joins the open window's runs and shows at once
// when it is of the query shown.
void NoteRunInHistoryWindow(const RunRecord& run);

// The periods the window offers, in days.
inline constexpr int kHistoryPeriodDays[] = {1, 7, 30};
// The chart of one query's runs (number from 1) in the `days` before `now`.
platform::ChartContent HistoryChart(const std::vector<RunRecord>& runs, int query, std::int64_t now,
                                    int days);

}  // namespace quarnel
