#include "ui/list_export.h"

#include <cstdint>
#include <string_view>

#include "core/ids.h"
#include "platform/os.h"
#include "platform/save_file.h"
#include "platform/toolkit.h"

namespace quarnel {

namespace {

namespace p = platform;

// The list's own first column (row number, status letters) is not data.
constexpr int kFirstDataColumn = 1;
// A long export lets the windows paint this often, dropping their input.
constexpr std::uint32_t kPaintEveryMs = 100;
constexpr int kRowsBetweenLooks = 256;

struct ListExportState {
    int menu = -1;
    int row = -1;  // the row the menu was opened on
};

ListExportState& Export() {
    static ListExportState state;
    return state;
}

bool NeedsQuotes(std::string_view cell, std::string_view specials) {
    return cell.find_first_of(specials) != std::string_view::npos;
}

void AppendQuoted(std::string& out, std::string_view lead, std::string_view cell) {
    out += '"';
    out += lead;
    for (const char c : cell) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Skips a run of digits; returns how many there were.
std::size_t SkipDigits(std::string_view& text) {
    std::size_t count = 0;
    while (count < text.size() && IsDigit(text[count])) {
        ++count;
    }
    text.remove_prefix(count);
    return count;
}

// A sign, digits with at most one decimal point or comma, and an optional
// exponent: "-5", "+3.2", "-0,5", "-1e5". A spreadsheet reads such a cell as
// a number, never as a formula.
bool IsSignedNumber(std::string_view cell) {
    cell.remove_prefix(1);
    std::size_t digits = SkipDigits(cell);
    if (!cell.empty() && (cell.front() == '.' || cell.front() == ',')) {
        cell.remove_prefix(1);
        digits += SkipDigits(cell);
    }
    if (digits == 0) {
        return false;
    }
    if (!cell.empty() && (cell.front() == 'e' || cell.front() == 'E')) {
        cell.remove_prefix(1);
        if (!cell.empty() && (cell.front() == '+' || cell.front() == '-')) {
            cell.remove_prefix(1);
        }
        if (SkipDigits(cell) == 0) {
            return false;
        }
    }
    return cell.empty();
}

// A spreadsheet runs a cell that begins with "=", "+", "-" or "@" as a
// formula (also after a leading tab or CR), so database content could
// call out to other programs. A leading apostrophe keeps such a cell text.
bool RunsAsFormula(std::string_view cell) {
    if (cell.empty()) {
        return false;
    }
    switch (cell.front()) {
        case '=':
        case '@':
        case '\t':
        case '\r':
            return true;
        case '+':
        case '-':
            return !IsSignedNumber(cell);
        default:
            return false;
    }
}

// One record: cells joined by `separator`, a cell that would run as a
// formula led by an apostrophe, a cell holding any of `specials` quoted
// with its quotes doubled, then `line_end`.
void AppendRecord(std::string& out, const std::vector<std::string>& cells, char separator,
                  std::string_view specials, std::string_view line_end) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) {
            out += separator;
        }
        const std::string_view lead = RunsAsFormula(cells[i]) ? "'" : "";
        if (NeedsQuotes(cells[i], specials)) {
            AppendQuoted(out, lead, cells[i]);
        } else {
            out += lead;
            out += cells[i];
        }
    }
    out += line_end;
}

void AppendTabLine(std::string& out, const std::vector<std::string>& cells) {
    AppendRecord(out, cells, '\t', std::string_view("\t\r\n\"", 4), "\n");
}

std::string ProposedFileName(int list) {
    return list == kResultList ? "Ergebnis.csv" : "Meldung.csv";
}

}  // namespace

std::string TabSeparatedText(const TextRows& rows) {
    std::string out;
    for (const auto& row : rows) {
        AppendTabLine(out, row);
    }
    return out;
}

void AppendCsvRecord(std::string& out, const std::vector<std::string>& fields) {
    AppendRecord(out, fields, ',', std::string_view(",\"\r\n", 4), "\r\n");
}

std::vector<std::string> ListHeader(int list) {
    std::vector<std::string> titles;
    for (int column = kFirstDataColumn; column < p::ListColumnCount(list); ++column) {
        titles.push_back(p::DisplayedUtf8(p::ListColumnTitle(list, column)));
    }
    return titles;
}

std::vector<std::string> ListRowTexts(int list, int row) {
    std::vector<std::string> cells;
    const int columns = p::ListColumnCount(list);
    for (int column = kFirstDataColumn; column < columns; ++column) {
        cells.push_back(p::DisplayedUtf8(p::ListCell(list, row, column)));
    }
    return cells;
}

void CopyListRow(int list, int row) {
    if (row < 0 || row >= p::ListRowCount(list)) {
        return;
    }
    p::SetClipboardText(TabSeparatedText({ListRowTexts(list, row)}));
}

void CopyAllListRows(int list) {
    if (p::ListColumnCount(list) <= kFirstDataColumn) {
        return;
    }
    std::string text;
    AppendTabLine(text, ListHeader(list));
    const int rows = p::ListRowCount(list);
    for (int place = 0; place < rows; ++place) {
        AppendTabLine(text, ListRowTexts(list, p::ListRowAt(list, place)));
    }
    p::SetClipboardText(text);
}

bool SaveListAsCsv(int list) {
    std::string path = ProposedFileName(list);
    if (!p::AskSaveFileName(path, "Als CSV speichern")) {
        return true;
    }
    std::string contents;
    AppendCsvRecord(contents, ListHeader(list));
    const int rows = p::ListRowCount(list);
    std::uint32_t painted = p::TickCount();
    for (int place = 0; place < rows; ++place) {
        AppendCsvRecord(contents, ListRowTexts(list, p::ListRowAt(list, place)));
        if (place % kRowsBetweenLooks == 0 &&
            static_cast<std::uint32_t>(p::TickCount() - painted) >= kPaintEveryMs) {
            p::DrainEvents();
            painted = p::TickCount();
        }
    }
    // The name the user chose gets the file: a link there is replaced, not
    // followed to a file that may be anyone's.
    const bool written = p::SaveFileAt(path, contents);
    if (!written) {
        p::ShowMessageBox(p::MessageIcon::Error, p::MessageButtons::Ok,
                          "Die Datei '" + path + "' konnte nicht geschrieben werden!");
    }
    return written;
}

int NewListMenu(int row) {
    ListExportState& e = Export();
    e.row = row;
    if (e.menu >= 0) {
        p::FreeMenu(e.menu);
    }
    e.menu = p::CreatePopupMenu();
    return e.menu;
}

void AddExportItems(int menu, bool row_selected) {
    if (row_selected) {
        p::AddMenuItem(menu, kMenuCopyRow, "Kopieren");
    }
    p::AddMenuItem(menu, kMenuCopyAllRows, "Alle Zeilen kopieren");
    p::AddMenuItem(menu, kMenuSaveCsv, "Als CSV speichern ...");
}

void RunExportItem(int list, int id) {
    switch (id) {
        case kMenuCopyRow:
            CopyListRow(list, Export().row);
            break;
        case kMenuCopyAllRows:
            CopyAllListRows(list);
            break;
        case kMenuSaveCsv:
            SaveListAsCsv(list);
            break;
        default:
            break;
    }
}

}  // namespace quarnel
