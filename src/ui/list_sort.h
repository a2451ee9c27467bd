// Sorting the result list and the message list by a click on a column
// title: numbers as numbers, dates in the date mask as dates, the rest by
// the user's locale. Sorting only reorders what the list shows.
#pragma once

#include <string_view>

#include "platform/toolkit.h"

namespace quarnel {

// What a cell is when its list sorts by its column. Blanks around a number
// or a date (a fixed-width column's padding) do not count.
platform::CellSortValue ListSortValue(std::string_view cell);
// Lets the user sort `list` by its column titles.
void MakeListSortable(int list);

}  // namespace quarnel
