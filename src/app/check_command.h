// "--check N": a stored query run as a monitoring check, without a display,
// a window or the instance lock, writing nothing that stays behind.
#pragma once

#include <string>
#include <string_view>

namespace quarnel {

inline constexpr const char* kCheckOption = "--check";
// "--timeout SECONDS": a check that runs longer is cancelled and UNKNOWN.
// Monitoring agents give a check 10 to 60 seconds.
inline constexpr const char* kCheckTimeoutOption = "--timeout";
inline constexpr int kCheckDefaultTimeout = 60;
inline constexpr int kCheckLongestTimeout = 86400;

// Exit statuses as monitoring systems read a check.
inline constexpr int kCheckOk = 0;
inline constexpr int kCheckWarning = 1;
inline constexpr int kCheckUnknown = 3;

// Runs stored query `number` (1 to 10, as the query selector counts) of the
// settings in the current folder and judges its records as a run in the
// program would. Prints the summary line, then one line per record the
// message window would list; on failure "QUARNEL UNKNOWN - " and the reason
// with its line breaks as blanks, which also goes to standard error there
// unescaped. Every text on standard output is written by AppendCheckText.
// A run past `timeout_seconds` is cancelled and cannot run. Returns the exit
// status.
int RunCheck(int number, int timeout_seconds = kCheckDefaultTimeout);
// The same for the options' arguments as typed (the timeout's is null
// without the option); a missing or malformed number is a check that
// cannot run.
int RunCheck(const char* argument, const char* timeout_argument = nullptr);

// A value as a check line shows it: valid UTF-8 as it is; a backslash as
// "\\", tab, line feed and carriage return as "\t", "\n", "\r"; "|", every
// other control character (U+0080 to U+009F as its two bytes) and every
// byte outside valid UTF-8 as "\xHH". So a line holds no tab but its
// separators and no "|" but the one before the performance data, and reads
// back unambiguously.
void AppendCheckText(std::string& line, std::string_view value);

}  // namespace quarnel
