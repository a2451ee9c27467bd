/*
 * Writes and reads a CSV log of query runs, one line per run, and keeps it from growing without
 * bound. FormatRunLine and ParseRunLine use the same field order: time, query, quoted description,
 * outcome text, visible, hidden, duration in milliseconds. Reading looks only at the file's last
 * kRunHistoryReadLimit bytes, keeps complete lines, then only the newest kRunHistoryLines of them,
 * and skips lines that do not parse. AppendRunRecord tracks the file's size and line count in
 * g_history so that most appends need no reread, and calls TrimRunHistory once the count passes
 * kRunHistoryLines plus kRunHistorySlack.
 */
#include "records/run_history.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <string_view>

#include "config/settings.h"
#include "platform/os.h"

namespace quarnel {

namespace {

namespace p = platform;

// Mode passed to every append and every replace of the file.
constexpr int kHistoryMode = 0600;

// What the last append of this process left, so that a run need not count
// the file's lines again; another writer's lines show as a size not ours.
struct RunHistoryState {
    std::string path;
    std::uint64_t size = 0;
    std::size_t lines = 0;
    // False after any failed write or read, so that the next append rereads the file's tail
    // instead of trusting size and lines.
    bool known = false;
};
RunHistoryState g_history;

// Indexed by the RunOutcome value, so the order must follow the enumerators; ParseRunLine maps a
// text back to an outcome by its position here.
constexpr std::string_view kOutcomeTexts[] = {"ok", "failed", "stopped", "limit"};

// A UTF-8 byte of the form 10xxxxxx, which never starts a character.
bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// A description on one line, quoted, cut between characters.
std::string QuotedDescription(std::string_view text) {
    if (text.size() > kRunDescriptionLimit) {
        // text[cut] is the first byte dropped; while it continues a character, the cut moves back
        // to that character's first byte. Example: a two-byte character at bytes 199 and 200 makes
        // text[200] a continuation, so cut becomes 199 and the whole character is dropped.
        std::size_t cut = kRunDescriptionLimit;
        while (cut > 0 && IsContinuationByte(text[cut])) {
            --cut;
        }
        text = text.substr(0, cut);
    }
    std::string quoted = "\"";
    for (const char c : text) {
        // Quotes are doubled and line breaks become spaces, so TakeDescription reads the field
        // back and the record stays on the one line that ParseRunHistory splits at LF.
        if (c == '"') {
            quoted += "\"\"";
        } else if (c == '\r' || c == '\n') {
            quoted += ' ';
        } else {
            quoted += c;
        }
    }
    quoted += '"';
    return quoted;
}

// The next field up to a comma (or the end when `last`); false when there is none.
bool TakeField(std::string_view& line, std::string_view& field, bool last) {
    const std::size_t comma = line.find(',');
    // For the last field any comma means an extra field and fails the line; for every other field
    // the comma is required.
    if (last) {
        if (comma != std::string_view::npos) {
            return false;
        }
        field = line;
        line = {};
        return true;
    }
    if (comma == std::string_view::npos) {
        return false;
    }
    field = line.substr(0, comma);
    line.remove_prefix(comma + 1);
    return true;
}

bool TakeCount(std::string_view& line, std::int64_t& value, bool last = false) {
    std::string_view field;
    // Digits only, so no sign or space is accepted; 18 digits always fit in int64, so from_chars
    // cannot overflow.
    if (!TakeField(line, field, last) || field.empty() || field.size() > 18 ||
        !std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    return std::from_chars(field.data(), field.data() + field.size(), value).ec == std::errc{};
}

bool TakeDescription(std::string_view& line, std::string& description) {
    description.clear();
    // An unquoted field is accepted only when it holds no quote mark; FormatRunLine always writes
    // the quoted form.
    if (line.empty() || line.front() != '"') {
        std::string_view field;
        if (!TakeField(line, field, false) || field.find('"') != std::string_view::npos) {
            return false;
        }
        description = field;
        return true;
    }
    // Inside quotes a comma belongs to the text, "" reads as one quote, and a lone quote closes
    // the field and must be followed by a comma. Example: "a""b",ok gives a"b and leaves ok in
    // line.
    for (std::size_t i = 1; i < line.size(); ++i) {
        if (line[i] != '"') {
            description += line[i];
        } else if (i + 1 < line.size() && line[i + 1] == '"') {
            description += '"';
            ++i;
        } else {
            if (i + 1 >= line.size() || line[i + 1] != ',') {
                return false;
            }
            line.remove_prefix(i + 2);
            return true;
        }
    }
    return false;
}

bool TakeDigits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

bool ParseRunTime(std::string_view text, std::int64_t& time) {
    using namespace std::chrono;
    // Exactly the 19-character shape that FormatRunTime writes for a four-digit year; the length
    // check also keeps every TakeDigits read inside the text.
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':') {
        return false;
    }
    int year, month, day, hour, minute, second;
    if (!TakeDigits(text, 0, 4, year) || !TakeDigits(text, 5, 2, month) ||
        !TakeDigits(text, 8, 2, day) || !TakeDigits(text, 11, 2, hour) ||
        !TakeDigits(text, 14, 2, minute) || !TakeDigits(text, 17, 2, second)) {
        return false;
    }
    const year_month_day date{std::chrono::year{year}, std::chrono::month{unsigned(month)},
                              std::chrono::day{unsigned(day)}};
    // ok() rejects month 0, day 32 and dates such as 2023-02-29.
    if (!date.ok() || hour > 23 || minute > 59 || second > 59) {
        return false;
    }
    // Days since 1970 times 86400 plus the time of day, undoing FormatRunTime's split.
    time = static_cast<std::int64_t>(sys_days{date}.time_since_epoch().count()) * 86400 +
           hour * 3600 + minute * 60 + second;
    return true;
}

// Where the newest `count` complete lines of `text` begin.
std::size_t NewestLinesStart(std::string_view text, std::size_t count) {
    std::size_t start = text.size();
    // Walks back from the end, counting line feeds except the one that ends the text; the count-th
    // one found is followed by the oldest kept line. Example: "a\nb\nc\n" with count 2 stops at
    // the LF after a and returns 2, leaving "b\nc\n". With fewer lines it returns 0.
    for (std::size_t found = 0; start > 0; --start) {
        if (text[start - 1] == '\n' && start != text.size() && ++found == count) {
            break;
        }
    }
    return start;
}

// The text from its first whole line to its last line end.
std::string_view CompleteLines(std::string_view text, bool from_line_start) {
    if (!from_line_start) {
        // A tail read from inside the file may begin mid-line, so everything up to its first LF is
        // dropped.
        const std::size_t first = text.find('\n');
        text = first == std::string_view::npos ? std::string_view{} : text.substr(first + 1);
    }
    const std::size_t last = text.rfind('\n');
    // An unfinished last line is left out; a text without any LF gives nothing.
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

std::size_t CountLines(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

void Remember(const std::string& path, std::uint64_t size, std::size_t lines) {
    g_history = RunHistoryState{path, size, lines, true};
}

}  // namespace

std::string_view RunOutcomeText(RunOutcome outcome) {
    return kOutcomeTexts[static_cast<int>(outcome)];
}

std::string FormatRunTime(std::int64_t time) {
    using namespace std::chrono;
    const sys_seconds at{seconds{time}};
    // Flooring to whole days keeps times before 1970 on the right date and leaves a remainder of 0
    // to 86399 seconds.
    const sys_days day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss clock{at - day};
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(clock.hours().count()),
                  int(clock.minutes().count()), int(clock.seconds().count()));
    return text;
}

std::string FormatRunLine(const RunRecord& record) {
    return FormatRunTime(record.time) + "," + std::to_string(record.query) + "," +
           QuotedDescription(record.description) + "," +
           std::string(RunOutcomeText(record.outcome)) + "," + std::to_string(record.visible) +
           "," + std::to_string(record.hidden) + "," + std::to_string(record.duration_ms) + "\n";
}

bool ParseRunLine(std::string_view line, RunRecord& record) {
    // A CR before the LF is dropped, so lines ending in CR LF still parse.
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    if (line.size() > kRunLineLimit) {
        return false;
    }
    // Fields go into a scratch record, so `record` changes only when the whole line parses.
    RunRecord read;
    std::string_view field;
    std::int64_t query = 0;
    if (!TakeField(line, field, false) || !ParseRunTime(field, read.time) ||
        !TakeCount(line, query) || query < 1 || query > QuerySlotCount ||
        !TakeDescription(line, read.description) || !TakeField(line, field, false)) {
        return false;
    }
    const auto outcome = std::find(std::begin(kOutcomeTexts), std::end(kOutcomeTexts), field);
    if (outcome == std::end(kOutcomeTexts)) {
        return false;
    }
    read.query = static_cast<int>(query);
    read.outcome = static_cast<RunOutcome>(outcome - std::begin(kOutcomeTexts));
    // duration_ms is read as the last field, so a trailing comma or any further field fails the
    // line.
    if (!TakeCount(line, read.visible) || !TakeCount(line, read.hidden) ||
        !TakeCount(line, read.duration_ms, true)) {
        return false;
    }
    record = std::move(read);
    return true;
}

std::vector<RunRecord> ParseRunHistory(std::string_view text, bool from_line_start) {
    text = CompleteLines(text, from_line_start);
    text.remove_prefix(NewestLinesStart(text, kRunHistoryLines));
    std::vector<RunRecord> records;
    records.reserve(CountLines(text));
    RunRecord record;
    // After CompleteLines every line ends in LF, so find always finds one; lines that do not parse
    // are skipped.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (ParseRunLine(text.substr(0, end), record)) {
            records.push_back(record);
        }
        text.remove_prefix(end + 1);
    }
    return records;
}

std::vector<RunRecord> ReadRunHistory(const std::string& path) {
    std::string tail;
    std::uint64_t size = 0;
    // ReadFileTail gives at most the last kRunHistoryReadLimit bytes, and the file's full size in
    // `size`.
    if (!p::ReadFileTail(path, kRunHistoryReadLimit, tail, size)) {
        return {};
    }
    // The tail is the whole file only when both sizes match; otherwise its first, partial line is
    // skipped.
    return ParseRunHistory(tail, size == tail.size());
}

bool TrimRunHistory(const std::string& path) {
    p::DocumentFile file;
    std::string tail;
    std::uint64_t size = 0;
    // Anything but a read-write open leaves the file as it is; the file is still closed.
    if (p::OpenDocumentTail(path, file, kRunHistoryReadLimit, tail, size) !=
        p::OpenResult::ReadWrite) {
        p::CloseDocument(file);
        return false;
    }
    const bool whole = size == tail.size();
    std::string_view lines = CompleteLines(tail, whole);
    lines.remove_prefix(NewestLinesStart(lines, kRunHistoryLines));
    bool ok = true;
    // When nothing was dropped, the file already holds only its newest complete lines and is not
    // rewritten; otherwise the kept lines replace it, which also drops an unfinished last line.
    if (lines.size() != size) {
        ok = p::ReplaceDocument(file, std::string(lines), kHistoryMode);
    }
    p::CloseDocument(file);
    if (ok) {
        // After a trim the state holds the kept size and line count; after a failed replace it is
        // unknown.
        Remember(path, lines.size(), CountLines(lines));
    } else {
        g_history.known = false;
    }
    return ok;
}

bool AppendRunRecord(const RunRecord& record, const std::string& path) {
    const std::string line = FormatRunLine(record);
    std::uint64_t size = 0;
    // The cached count applies only when it is known and belongs to this same path.
    const bool ours_before = g_history.known && g_history.path == path;
    const std::uint64_t expected = g_history.size + line.size();
    if (!p::AppendToFile(path, line, kHistoryMode, true, size)) {
        g_history.known = false;
        return false;
    }
    // The file grew by exactly this line, so no other writer touched it and the count just goes up
    // by one.
    if (ours_before && size == expected) {
        ++g_history.lines;
    } else {
        std::string tail;
        std::uint64_t now = 0;
        // The line is already written, so a failed reread still returns true, but leaves the state
        // unknown.
        if (!p::ReadFileTail(path, kRunHistoryReadLimit, tail, now)) {
            g_history.known = false;
            return true;
        }
        size = now;
        // A file larger than the read limit cannot be counted from its tail, so its count is set
        // past the trim threshold to force a trim.
        Remember(path, now,
                 now > tail.size() ? kRunHistoryLines + kRunHistorySlack + 1 : CountLines(tail));
    }
    g_history.size = size;
    // With 100000 kept lines and 1000 slack, the append that brings a tracked count to 101001
    // trims back to 100000; the trim's result is not checked, since TrimRunHistory updates the
    // state itself.
    if (g_history.lines > kRunHistoryLines + kRunHistorySlack) {
        TrimRunHistory(path);
    }
    return true;
}

}  // namespace quarnel
