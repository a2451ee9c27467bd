/*
 * Drives the automatic mode. ToggleAutomaticMode sets only the menu check mark and lets
 * UpdateAutomaticMode derive the mode from it. On each tick, RunSchedulerTick calls SchedulerTick,
 * which counts down the per-slot timers kept in Settings().queries and records the due and next
 * slots through SetDueQuery and SetNextQuery. RunSchedulerTick then reads those slots back from
 * App() to set the window title and start the due run.
 */
#include "app/scheduler.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/stored_query.h"
#include "config/settings.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "core/status_line.h"
#include "db/database_connection.h"
#include "platform/toolkit.h"

namespace quarnel {

namespace {

namespace p = platform;

constexpr const char* kModeSuffix = " - Quarnel [Automatikmodus]";

// Slots are zero-based, but the label counts from one: slot 0 gives "Abfrage Nr. 1 (description)".
std::string QueryName(int slot) {
    return "Abfrage Nr. " + std::to_string(slot + 1) + " (" +
           Settings().queries[static_cast<std::size_t>(slot)].Description + ")";
}

}  // namespace

void ToggleAutomaticMode() {
    const bool checked = p::IsMenuItemChecked(p::kMainWindow, kMenuAutomatic);
    // Switching off needs no connection. A failed switch-on leaves the mark unchecked.
    if (checked) {
        p::SetMenuItemChecked(p::kMainWindow, kMenuAutomatic, false);
        SetStatusLine(p::kMainWindow, kStatusMessage, "Automatischer Modus ausgeschaltet");
        p::SetWindowTitle(p::kMainWindow, "Quarnel [manueller Modus]");
    } else if (Connected()) {
        p::SetMenuItemChecked(p::kMainWindow, kMenuAutomatic, true);
        SetStatusLine(p::kMainWindow, kStatusMessage, "Automatischer Modus eingeschaltet");
    } else {
        const char* text =
            "Automatischer Modus kann nicht eingeschaltet werden, keine DB Verbindung!";
        SetStatusLine(p::kMainWindow, kStatusMessage, text);
        p::ShowMessageBox(p::MessageIcon::Warning, p::MessageButtons::Ok, text);
    }
    UpdateAutomaticMode();
}

bool SchedulerTick() {
    if (!App().AutomaticMode) {
        return false;
    }
    const ProgramSettings& settings = Settings();
    // -1 means no waiting query has been seen yet.
    std::int64_t least = -1;
    bool chosen = false;
    for (int slot = 0; slot < QuerySlotCount; ++slot) {
        QueryDefinition& query = Settings().queries[static_cast<std::size_t>(slot)];
        if (query.QueryActive != 1) {
            continue;
        }
        const bool due =
            query.SecondsLeft == 0 || (query.RanOnce == 0 && settings.ScanAtStart == 1);
        // Only the first due slot runs this tick. A later slot whose countdown is at 0 fails the
        // SecondsLeft > 0 test, so it stays at 0 and is due on the next tick.
        if (due && !chosen) {
            SetDueQuery(slot);
            // The chosen slot restarts at its full interval and is not decremented this tick.
            query.SecondsLeft = IntervalSeconds(query.Minutes);
            least = query.SecondsLeft;
            query.RanOnce = 1;
            chosen = true;
        } else if (query.SecondsLeft > 0) {
            // The strict comparison keeps the lowest slot on ties. For example, slots with 5 and 3
            // seconds left make the second slot the next query, shown with 3, and both then drop
            // to 4 and 2.
            if (least == -1 || query.SecondsLeft < least) {
                least = query.SecondsLeft;
                SetNextQuery(slot, query.SecondsLeft);
            }
            --query.SecondsLeft;
        }
    }
    return chosen;
}

void RunSchedulerTick() {
    const ApplicationState& app = App();
    // app is a reference, so it sees the DueQuery that SchedulerTick just set.
    if (SchedulerTick()) {
        p::SetWindowTitle(p::kMainWindow,
                          QueryName(app.DueQuery) + " wird ausgeführt" + kModeSuffix);
        RunStoredQuery(app.DueQuery, true);
    } else if (app.NoActiveQueries) {
        p::SetWindowTitle(p::kMainWindow,
                          std::string("Keine aktiven Abfragen vorhanden!") + kModeSuffix);
    } else {
        p::SetWindowTitle(p::kMainWindow, std::to_string(app.SecondsToNext) + " Sek. bis " +
                                              QueryName(app.NextQuery) + kModeSuffix);
    }
}

}  // namespace quarnel
