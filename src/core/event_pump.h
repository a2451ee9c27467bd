// Keeps the windows painted during a long phase of a handler.
#pragma once

namespace quarnel {

// n + 1 rounds of taking one pending event (not dispatched) and sleeping 1 ms.
void PumpEvents(int n);

}  // namespace quarnel
