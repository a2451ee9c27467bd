// A stored query's run from end to end: compose, write and read the result,
// judge its records, and show them in the message window or tell the user
// why not.
#pragma once

#include <string>

#include "db/result_file.h"

namespace quarnel {

// The status of a run whose statement the stop button cancelled.
inline constexpr const char* kStoppedRunText = "Die Abfrage wurde manuell abgebrochen.";
// A connection that an earlier run found gone is tried once more before a
// run; false with the reason when it cannot be had.
bool ReconnectIfLost(std::string& reason);
// Why `write` gave no result (empty when it ran). A connection that it
// found gone is let go, so that the lamp shows it and the next run connects
// anew.
std::string RunFailureText(const WriteResult& write);

// Runs query `slot`; an automatic run goes ahead only in the automatic mode
// and shows no message box of its own.
void RunStoredQuery(int slot, bool automatic);
// The message window's "Aktualisieren": the last run query again.
void RerunLastQuery();
// The query RunStoredQuery ran last (0 at start).
int LastRunQuery();
// An automatic run is cancelled and counts as failed after its query's
// interval; tests set a shorter limit (0: the interval again).
void SetAutomaticRunTimeLimit(int seconds);
// The warning of a manual run, or a copy, while no query is active.
void ShowNoActiveQueriesWarning();

}  // namespace quarnel
