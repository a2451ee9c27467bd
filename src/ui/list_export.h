// Copying and saving the rows a report list shows: the result list of the
// main window and the message list. The data columns are taken, without the
// list's own first column (the row number, the status letters).
#pragma once

#include <string>
#include <vector>

namespace quarnel {

using TextRows = std::vector<std::vector<std::string>>;

// Both forms are opened by spreadsheets: a cell that begins with "=", "@",
// a tab or CR, or with "+" or "-" but is no plain signed number ("-5",
// "+3.2", "-0,5", "-1e5"), gets a leading apostrophe, so that it stays text
// and never runs as a formula.
//
// Lines for a spreadsheet's paste: cells separated by tabs, lines ended by
// "\n"; a cell holding a tab, a line break or a double quote is quoted as
// spreadsheets quote it, in double quotes with each quote doubled.
std::string TabSeparatedText(const TextRows& rows);
// One CSV record (RFC 4180) ended by CR LF: a field holding a comma, a
// double quote, CR or LF is quoted.
void AppendCsvRecord(std::string& out, const std::vector<std::string>& fields);

// The column titles of the data columns, and one listed row's cells, in
// valid UTF-8 as the list shows them.
std::vector<std::string> ListHeader(int list);
std::vector<std::string> ListRowTexts(int list, int row);

// `row` alone, tab-separated, onto the clipboard; nothing when row < 0.
void CopyListRow(int list, int row);
// The header line and every listed row onto the clipboard, in the order
// the list shows them.
void CopyAllListRows(int list);
// Asks for a file and writes the header and every listed row, as shown, to
// it as CSV in UTF-8, replacing the file whole. False, after telling the user, when it
// could not be written; the file is then as it was.
bool SaveListAsCsv(int list);

// A fresh pop-up menu for a list opened on `row` (-1: none); the one made
// before is freed.
int NewListMenu(int row);
// "Kopieren" (when a row is selected), "Alle Zeilen kopieren", "Als CSV speichern ...".
void AddExportItems(int menu, bool row_selected);
// Runs one of those items on `list`, on the row the menu was opened on.
void RunExportItem(int list, int id);

}  // namespace quarnel
