#include "records/visibility.h"

#include <algorithm>
#include <chrono>

namespace quarnel {

namespace {

std::int64_t DayOf(std::int64_t seconds) {
    using namespace std::chrono;
    return floor<days>(sys_seconds{std::chrono::seconds{seconds}}).time_since_epoch().count();
}

// A stored date reads as 00:00:00 and a picked one as 23:59:59; both
// promise the whole day, so only a later day counts as past.
bool PastVisibleTill(std::int32_t visible_till, std::int64_t now) {
    return visible_till != UnlimitedVisibleTill && DayOf(visible_till) < DayOf(now);
}

}  // namespace

bool DecideRowVisible(const ResultRow& row, std::int64_t now) {
    if (row.Deleted != 0) {
        return false;
    }
    // A snooze ends at 00:00:00 of its date; before that not even an
    // inactive row shows. 0 is no snooze, also for a clock before 1970.
    if (row.HiddenTill > 0 && row.HiddenTill > now) {
        return false;
    }
    if (row.NoNotification != 0) {
        return true;
    }
    if (PastVisibleTill(row.VisibleTill, now)) {
        return false;
    }
    return !(row.IfChanged != 0 && row.ComputedChecksum == row.Checksum);
}

int DisplayCount(const std::vector<ResultRow>& rows, bool show_hidden) {
    if (show_hidden) {
        return static_cast<int>(rows.size());
    }
    const bool any_active = std::any_of(rows.begin(), rows.end(), [](const ResultRow& row) {
        return row.Visible == 1 && row.NoNotification == 0;
    });
    if (!any_active) {
        return 0;
    }
    return static_cast<int>(std::count_if(rows.begin(), rows.end(),
                                          [](const ResultRow& row) { return row.Visible == 1; }));
}

void DecideVisibility(std::vector<ResultRow>& rows, std::int64_t now) {
    for (ResultRow& row : rows) {
        row.Visible = DecideRowVisible(row, now) ? 1 : 0;
    }
}

}  // namespace quarnel
