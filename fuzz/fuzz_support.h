// What the harnesses share: a broken property ends the run as a finding,
// and dates as the stores keep them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace quarnel::fuzz {

constexpr std::int64_t kDay = 86400;

inline void Check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// The date value at the start of its day, or -1 for no date.
inline std::int32_t DayStart(std::int32_t value) {
    return value < 0 ? -1 : static_cast<std::int32_t>(value - value % kDay);
}

}  // namespace quarnel::fuzz
