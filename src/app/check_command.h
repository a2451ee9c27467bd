// "--check N": a stored query run as a monitoring check, without a display,
// a window or the instance lock, writing nothing that stays behind.
#pragma once

#include <string>
#include <string_view>

namespace quarnel {

inline constexpr const char* kCheckOption = "--check";

// Exit statuses as monitoring systems read a check.
inline constexpr int kCheckOk = 0;
inline constexpr int kCheckWarning = 1;
inline constexpr int kCheckUnknown = 3;

// Runs stored query `number` (1 to 10, as the query selector counts) of the
// settings in the current folder and judges its records as a run in the
// program would. Prints the summary line, then one line per record the
// message window would list; on failure "QUARNEL UNKNOWN - " and the reason,
// which also goes to standard error. Returns the exit status.
int RunCheck(int number);
// The same for the option's argument as typed; a missing or malformed
// number is a check that cannot run.
int RunCheck(const char* argument);

// A value as a check line shows it: valid UTF-8 as it is; a backslash as
// "\\", tab, line feed and carriage return as "\t", "\n", "\r"; every other
// control byte and every byte outside valid UTF-8 as "\xHH". So a line
// holds no tab but its separators and reads back unambiguously.
void AppendCheckText(std::string& line, std::string_view value);

}  // namespace quarnel
