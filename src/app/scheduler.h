// The automatic mode: one countdown per stored query, advanced by one at
// each tick of the event loop, which runs at most one due query per tick.
#pragma once

namespace quarnel {

// Menu item "Automatikmodus" and the start flag "-A": flips the check mark
// (switching on needs a connection), then sets the mode from it.
void ToggleAutomaticMode();
// Counts the active queries down; true when one became due (`DueQuery`).
bool SchedulerTick();
// The loop's tick step: one tick, the main window's title, the due run.
void RunSchedulerTick();

}  // namespace quarnel
