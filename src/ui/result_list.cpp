/*
 * Fills and empties the main window's result list, and reads the SQL from the query field.
 * FillResultList first empties the list through ClearResultList and builds the columns with widths
 * from the stored settings. It then appends one numbered row per result row, reporting progress
 * and polling for a stop click through the run-feedback helpers. ClearResultList either clears in
 * one call or, with UseOwnClearList set, removes the rows one by one from the end with progress.
 */
#include "ui/result_list.h"

#include <string>
#include <vector>

#include "config/settings.h"
#include "core/ids.h"
#include "core/status_line.h"
#include "db/result_set.h"
#include "platform/toolkit.h"
#include "ui/list_export.h"
#include "ui/run_feedback.h"

namespace quarnel {

namespace {

namespace p = platform;

constexpr int kNumberColumnWidth = 20;
// Columns beyond the stored widths start at this width.
constexpr int kUnstoredColumnWidth = 100;
constexpr std::int32_t kShadedRow = 0xEEEEEE;

// The number column has no stored width: entry 0 belongs to the message
// window's status column, and result column k takes entry k in both lists.
std::vector<p::ListColumn> ResultColumns(const ResultSet& results) {
    std::vector<p::ListColumn> columns;
    // One column more than the result names, for the leading number column.
    columns.reserve(results.ResultColumnNames.size() + 1);
    columns.push_back({"#", kNumberColumnWidth});
    for (std::size_t k = 0; k < results.ResultColumnNames.size(); ++k) {
        columns.push_back(
            {results.ResultColumnNames[k], StoredColumnWidth(static_cast<int>(k) + 1)});
    }
    return columns;
}

}  // namespace

int StoredColumnWidth(int column) {
    const auto& widths = Settings().Message_Resultgrid_Columns;
    // Any index outside 0..kColumnWidthCount-1, such as a result with more columns than stored
    // widths, gets kUnstoredColumnWidth.
    return column >= 0 && column < kColumnWidthCount ? widths[static_cast<std::size_t>(column)]
                                                     : kUnstoredColumnWidth;
}

std::string GetFieldQueryText() {
    std::string text = p::SelectedText(kQueryField);
    if (text.empty()) {
        text = p::ControlText(kQueryField);
    }
    return text;
}

void FillResultList(const ResultSet& results) {
    const ProgramSettings& settings = Settings();
    const int feedback = settings.FeedbackFromRowxOn;
    ClearResultList(p::kMainWindow, kResultList);
    const auto n = static_cast<std::int64_t>(results.rows.size());
    bool cancel = false;
    int i = 0;
    if (n > 0) {
        p::SetListColumns(kResultList, ResultColumns(results));
        // Shaded by place, so that a sorted list stays striped.
        p::SetListStripeColor(kResultList, kShadedRow);
        for (const ResultRow& row : results.rows) {
            std::vector<std::string> cells;
            cells.reserve(row.values.size() + 2);
            // The cells follow the columns: the 1-based row number, the key, then the row's
            // values.
            cells.push_back(std::to_string(i + 1));
            cells.push_back(row.key);
            cells.insert(cells.end(), row.values.begin(), row.values.end());
            p::AppendListRow(kResultList, std::move(cells));
            // With FeedbackFromRowxOn at 500, the stop button becomes usable while the 501st row
            // is appended. Shorter results never enable it here.
            if (i == feedback) {
                SwitchRunButtons(true);
            }
            // Taking the pending events by polling keeps a stop click that
            // arrives just then.
            bool stop_seen = false;
            // Only results longer than the threshold show progress, at every 100th row: for n of
            // 1000 that is 0%, 10%, and so on up to 90%.
            if (n > feedback && i % 100 == 0) {
                SetStatusLine(p::kMainWindow, kStatusProgress, PercentText(i, n));
                SetStatusLine(p::kMainWindow, kStatusMessage, "Ergebnismenge wird angezeigt");
                stop_seen = PollCancel();
            }
            ++i;
            // A click taken by the progress poll is already gone from the queue, so stop_seen
            // carries it into this decision.
            cancel = PollCancel() || stop_seen;
            if (cancel) {
                break;
            }
        }
        if (settings.AutoColumnWidth == 1) {
            p::AutoSizeListColumns(kResultList);
        }
    }
    // i counts the appended rows, including the row after which a stop was seen.
    std::string status = std::to_string(i) + " Zeilen angezeigt";
    if (cancel) {
        status += " (Einlesen wurde manuell abgebrochen)";
    } else if (i == settings.MaxNumRows) {
        status += ". Zeilenanzahl ist limitiert, ggf. sind mehr Datensätze vorhanden!";
    }
    SetStatusLine(p::kMainWindow, kStatusMessage, status);
    SetStatusLine(p::kMainWindow, kStatusProgress, "");
    if (i >= feedback) {
        SwitchRunButtons(false);
    }
}

void ClearResultList(int window, int list) {
    const int m = p::ListRowCount(list);
    // An empty list is left untouched, its columns included.
    if (m == 0) {
        return;
    }
    const ProgramSettings& settings = Settings();
    p::SetControlEnabled(list, false);
    p::SetListColumns(list, {});
    if (settings.UseOwnClearList == 1) {
        // Redraw stays off for the row-by-row removal and comes back on after it.
        p::SetListRedraw(list, false);
        // Taking rows off the end leaves the same empty list without moving
        // every later row at each step.
        for (int k = 0; k < m; ++k) {
            p::RemoveListRow(list, m - 1 - k);
            // Progress appears only for lists longer than the threshold, once every 100 removals.
            if (m > settings.FeedbackFromRowxOn && k % 100 == 0) {
                SetStatusLine(window, kStatusMessage, "Bereinige Liste");
                SetStatusLine(window, kStatusProgress, PercentText(k, m));
            }
        }
        p::SetListRedraw(list, true);
    } else {
        SetStatusLine(window, kStatusProgress, "");
        SetStatusLine(window, kStatusMessage, "Bereinige Liste");
        p::ClearList(list);
    }
    p::SetControlEnabled(list, true);
}

void ShowResultListMenu(int row) {
    const int menu = NewListMenu(row);
    // A negative handle means no menu was made, so nothing is shown.
    if (menu < 0) {
        return;
    }
    // row >= 0 tells AddExportItems whether the menu was opened on a row.
    AddExportItems(menu, row >= 0);
    p::ShowPopupMenu(menu, p::kMainWindow);
}

}  // namespace quarnel
