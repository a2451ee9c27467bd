/*
 * Gives sort keys for list cells. ListSortValue trims blanks and then tries a plain number, then a
 * date in kDateMask, and otherwise classes the cell as text; blank cells are classed as empty.
 * Numbers and dates carry their value as a long double. MakeListSortable registers that reader
 * with the toolkit and then switches sorting on for the list.
 */
#include "ui/list_sort.h"

#include <charconv>
#include <cstdint>
#include <string>

#include "records/property_store.h"

namespace quarnel {

namespace {

namespace p = platform;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::size_t DigitsAt(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && IsDigit(text[end])) {
        ++end;
    }
    return end - at;
}

// A sign, digits with at most one decimal point or comma, an exponent:
// "-5", "+3.2", "0,5", "1e5". Digit groups ("1.000.000") and anything else
// are text.
bool ReadNumber(std::string_view text, long double& number) {
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        ++at;
    }
    std::size_t digits = DigitsAt(text, at);
    at += digits;
    if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
        ++at;
        const std::size_t fraction = DigitsAt(text, at);
        digits += fraction;
        at += fraction;
    }
    // A sign or a lone separator, as in "+" or ",", has no digits and is text.
    if (digits == 0) {
        return false;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            ++at;
        }
        const std::size_t exponent = DigitsAt(text, at);
        if (exponent == 0) {
            return false;
        }
        at += exponent;
    }
    // The whole text must be consumed. "1.000.000" reads "1.000", then stops at the second point
    // and is text.
    if (at != text.size()) {
        return false;
    }
    // from_chars takes neither a plus sign nor a decimal comma.
    std::string plain(text.substr(text.front() == '+' ? 1 : 0));
    for (char& c : plain) {
        c = c == ',' ? '.' : c;
    }
    const char* last = plain.data() + plain.size();
    // An overflowing value such as "1e99999" makes from_chars fail, so the cell falls through to
    // the date and text checks.
    const auto [end, error] = std::from_chars(plain.data(), last, number);
    return error == std::errc() && end == last;
}

}  // namespace

p::CellSortValue ListSortValue(std::string_view cell) {
    // Trimming lets " 5 " sort as the number 5, and a cell of only blanks counts as empty.
    const std::string_view text = Trimmed(cell);
    if (text.empty()) {
        return {p::CellKind::Empty, 0};
    }
    long double number = 0;
    // Numbers are tried before dates, so a cell that reads as a number is never taken as a date.
    if (ReadNumber(text, number)) {
        return {p::CellKind::Number, number};
    }
    std::int64_t days = 0;
    if (ReadMaskedDate(kDateMask, text, days)) {
        return {p::CellKind::Date, static_cast<long double>(days)};
    }
    return {p::CellKind::Text, 0};
}

void MakeListSortable(int list) {
    // The reader is registered before sorting is switched on for the list.
    p::SetListCellReader(ListSortValue);
    p::SetListSortable(list, true);
}

}  // namespace quarnel
