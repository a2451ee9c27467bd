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
// "--format plain|openmetrics": the plain lines or OpenMetrics text for a
// textfile collector.
inline constexpr const char* kCheckFormatOption = "--format";

enum class CheckFormat { Plain, OpenMetrics };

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
// A run past `timeout_seconds` is cancelled and cannot run. In OpenMetrics
// the same run is a set of gauges ending with "# EOF", and a check that
// cannot run is quarnel_run_success 0 with its reason on standard error
// only. Returns the exit status, the same in both formats.
int RunCheck(int number, int timeout_seconds = kCheckDefaultTimeout,
             CheckFormat format = CheckFormat::Plain);
// The same for the options' arguments as typed (the timeout's and the
// format's are null without the option); a missing or malformed argument is
// a check that cannot run.
int RunCheck(const char* argument, const char* timeout_argument = nullptr,
             const char* format_argument = nullptr);

// A check that ends before it can start (its folder cannot be used) with
// `reason`: standard error gets it and, with "--format openmetrics", standard
// output a run that failed, so a collector never keeps a stale all-clear.
// Returns the exit status.
int EndCheckUnstarted(const std::string& reason, const char* argument, const char* format_argument);

// A value as a check line shows it: valid UTF-8 as it is; a backslash as
// "\\", tab, line feed and carriage return as "\t", "\n", "\r"; "|", every
// other control character (U+0080 to U+009F as its two bytes) and every
// byte outside valid UTF-8 as "\xHH". So a line holds no tab but its
// separators and no "|" but the one before the performance data, and reads
// back unambiguously.
void AppendCheckText(std::string& line, std::string_view value);

// A label value as OpenMetrics text holds it: backslash, double quote and
// line feed escaped, and each byte outside valid UTF-8 as U+FFFD, so the
// exposition stays valid UTF-8.
void AppendMetricLabelValue(std::string& text, std::string_view value);

}  // namespace quarnel
