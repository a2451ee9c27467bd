// The main window's result list: filled from the result set, emptied in one
// step or row by row, and the SQL text that the query field holds.
#pragma once

#include <string>

#include "db/result_set.h"

namespace quarnel {

// The field's selected text, or its whole text when nothing is selected;
// never trimmed.
std::string GetFieldQueryText();
// Shows `results` in the main window's list with a "#" column, shaded
// rows, progress, the stop button and the final status text.
void FillResultList(const ResultSet& results);
// Empties `list` of `window` (columns too), reporting on that window's
// status bar.
void ClearResultList(int window, int list);
// The stored width of list column `column` of a result: 0 is the message
// window's status column, 1 the key column, then the further result columns.
int StoredColumnWidth(int column);
// The list's context menu, opened on `row` (-1: none): copying and saving rows.
void ShowResultListMenu(int row);

}  // namespace quarnel
