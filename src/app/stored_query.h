// A stored query's run from end to end: compose, write and read the result,
// judge its records, and show them in the message window or tell the user
// why not.
#pragma once

namespace quarnel {

// Runs query `slot`; an automatic run goes ahead only in the automatic mode
// and shows no message box of its own.
void RunStoredQuery(int slot, bool automatic);
// The message window's "Aktualisieren": the last run query again.
void RerunLastQuery();
// The query RunStoredQuery ran last (0 at start).
int& LastRunQuery();
// The warning of a manual run, or a copy, while no query is active.
void ShowNoActiveQueriesWarning();

}  // namespace quarnel
