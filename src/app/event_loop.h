// The program's event loop: waits for events, routes them by window and id
// through the dispatch tables, and drives the automatic mode's ticks.
#pragma once

namespace quarnel {

inline constexpr int kEventWaitMs = 250;

void RunEventLoop();
// One pass of the loop; false once the loop should end.
bool RunEventLoopPass(int wait_ms = kEventWaitMs);

}  // namespace quarnel
