/*
 * Drains pending events one per round, with a millisecond's sleep after each.
 */
#include "core/event_pump.h"

#include "platform/os.h"
#include "platform/toolkit.h"

namespace quarnel {

void PumpEvents(int n) {
    // With <=, even n = 0 runs one round.
    for (int round = 0; round <= n; ++round) {
        platform::TakeEvent();
        platform::SleepMs(1);
    }
}

}  // namespace quarnel
