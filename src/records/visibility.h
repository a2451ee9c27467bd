// Which rows of a stored query's result are shown, and whether the result
// as a whole asks for the message window.
#pragma once

#include <cstdint>
#include <vector>

#include "db/result_set.h"

namespace quarnel {

// The visibility of one row at the local time `now` (seconds from 1970,
// 64 bits). "Visible till" holds through its whole day; the unlimited
// value never hides. A snoozed row is hidden until its HiddenTill.
bool DecideRowVisible(const ResultRow& row, std::int64_t now);
// The display count of decided rows: the number of visible rows, 0 when
// none of them is active, every row when `show_hidden` is set.
int DisplayCount(const std::vector<ResultRow>& rows, bool show_hidden);
// Sets Visible for every row at the local time `now`.
void DecideVisibility(std::vector<ResultRow>& rows, std::int64_t now);

}  // namespace quarnel
