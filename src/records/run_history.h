// "Quarnel-History.csv": one line per stored-query run, appended as runs end
// and read back for the history window. The file is kept to its newest
// lines; a damaged one is read as far as it is sound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

inline constexpr const char* kRunHistoryName = "Quarnel-History.csv";
// The newest lines kept; a file is cut back to them once it holds
// kRunHistorySlack more, so that a run rewrites the file only now and then.
inline constexpr std::size_t kRunHistoryLines = 100000;
inline constexpr std::size_t kRunHistorySlack = 1000;
// Longest description written; longer ones are cut between characters.
inline constexpr std::size_t kRunDescriptionLimit = 200;
// A longer line was not written by the program and is not read.
inline constexpr std::size_t kRunLineLimit = 512;
// How much of the file's end is read: more than the kept lines can fill,
// so that a file grown out of bounds costs no more than this.
inline constexpr std::size_t kRunHistoryReadLimit = kRunHistoryLines * kRunLineLimit;

enum class RunOutcome { Ok, Failed, Stopped, Limit };

struct RunRecord {
    std::int64_t time = 0;  // local wall-clock seconds counted as UTC
    int query = 1;          // query number as the user counts, from 1
    std::string description;
    RunOutcome outcome = RunOutcome::Ok;
    std::int64_t visible = 0;
    std::int64_t hidden = 0;
    std::int64_t duration_ms = 0;
};

// "ok", "failed", "stopped", "limit".
std::string_view RunOutcomeText(RunOutcome outcome);
// "2024-05-06T14:03:00"; the seconds as local wall-clock time.
std::string FormatRunTime(std::int64_t time);
// One line of the file, with its line feed.
std::string FormatRunLine(const RunRecord& record);
// False when the line (without its line feed) is not one the program writes.
bool ParseRunLine(std::string_view line, RunRecord& record);
// The sound records of a file's text, oldest first, from its newest
// kRunHistoryLines complete lines; a last line without its end is cut off.
// `from_line_start` false: the text begins inside a line, which is skipped.
std::vector<RunRecord> ParseRunHistory(std::string_view text, bool from_line_start = true);

// The records of the history file in the working folder (empty when there
// is none or it cannot be read).
std::vector<RunRecord> ReadRunHistory(const std::string& path = kRunHistoryName);
// Appends one run's line; the file is cut back to its newest kRunHistoryLines
// lines when it has grown past them. False when the line could not be written.
bool AppendRunRecord(const RunRecord& record, const std::string& path = kRunHistoryName);
// Cuts the file back to its newest kRunHistoryLines complete lines by a safe
// replace; true when it needed no cut or was cut.
bool TrimRunHistory(const std::string& path = kRunHistoryName);

}  // namespace quarnel
