#include "app/check_command.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/settings.h"
#include "core/app_state.h"
#include "db/database_connection.h"
#include "db/result_file.h"
#include "db/result_set.h"
#include "platform/os.h"
#include "platform/toolkit.h"
#include "platform/utf8.h"
#include "records/property_store.h"
#include "records/visibility.h"
#include "ui/settings_window.h"

namespace quarnel {

namespace {

namespace p = platform;

struct CheckState {
    CheckFormat format = CheckFormat::Plain;
    // The labels of every sample, as far as they are known yet.
    std::string labels;
};
CheckState g_check;

constexpr std::size_t kOutputChunk = 64 * 1024;

void AppendHexByte(std::string& line, unsigned char byte) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    line += "\\x";
    line += kDigits[byte >> 4];
    line += kDigits[byte & 0x0F];
}

bool IsC1Control(std::string_view text, std::size_t i) {
    return static_cast<unsigned char>(text[i]) == 0xC2 && i + 1 < text.size() &&
           static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
           static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

// A reason for one line: its line breaks become blanks.
std::string OneLine(const std::string& text) {
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            line += ' ';
        } else {
            line += text[i];
        }
    }
    return line;
}

void AppendFamilyHead(std::string& out, const char* name, const char* help) {
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " gauge\n";
}

void AppendSample(std::string& out, const char* name, const std::string& value,
                  const std::string& extra_label = "") {
    std::string labels = g_check.labels;
    if (!extra_label.empty()) {
        labels += (labels.empty() ? "" : ",") + extra_label;
    }
    out += name;
    if (!labels.empty()) {
        out += "{" + labels + "}";
    }
    out += " " + value + "\n";
}

constexpr const char* kSuccessMetric = "quarnel_run_success";
constexpr const char* kSuccessHelp =
    "1, wenn die Abfrage lief und ihre Zeilen gelesen wurden, sonst 0.";

void PrintMetrics(std::string& out) {
    out += "# EOF\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

void PrintFailedRunMetrics() {
    std::string out;
    AppendFamilyHead(out, kSuccessMetric, kSuccessHelp);
    AppendSample(out, kSuccessMetric, "0");
    PrintMetrics(out);
}

// Seconds with three decimals, counted in integers: no locale can turn the
// point into a comma.
std::string Seconds(std::uint32_t ms) {
    const std::string fraction = std::to_string(1000 + ms % 1000);
    return std::to_string(ms / 1000) + "." + fraction.substr(1);
}

// Monitoring systems show standard output; a person at a terminal or cron
// reads standard error. A driver's message or a description in the reason
// may hold a "|" or control bytes: on standard output they are escaped as
// in the record lines, so the status stays one text without performance data.
int CannotRun(const std::string& reason) {
    const std::string line = OneLine(reason);
    std::fputs(("Quarnel: " + line + "\n").c_str(), stderr);
    // A collector keeps the last file it read: a run that failed must
    // still replace it with one that says so.
    if (g_check.format == CheckFormat::OpenMetrics) {
        PrintFailedRunMetrics();
        return kCheckUnknown;
    }
    std::string out = "QUARNEL UNKNOWN - ";
    AppendCheckText(out, line);
    out += '\n';
    std::fputs(out.c_str(), stdout);
    return kCheckUnknown;
}

void Flush(std::string& out) {
    std::fwrite(out.data(), 1, out.size(), stdout);
    out.clear();
}

// Rows past the row limit were never looked at, so a cut-off result without
// a visible record is no all-clear.
int CheckStatus(int shown, bool limited) {
    return shown > 0 ? kCheckWarning : limited ? kCheckUnknown : kCheckOk;
}

int PrintOutcomeMetrics(const ResultSet& judged, int shown, bool limited,
                        std::uint32_t duration_ms) {
    const int hidden = static_cast<int>(judged.rows.size()) - shown;
    std::string out;
    AppendFamilyHead(out, "quarnel_records",
                     "Datensätze des Laufs: angezeigt (visible) und versteckt (hidden).");
    AppendSample(out, "quarnel_records", std::to_string(shown), "state=\"visible\"");
    AppendSample(out, "quarnel_records", std::to_string(hidden), "state=\"hidden\"");
    AppendFamilyHead(out, kSuccessMetric, kSuccessHelp);
    AppendSample(out, kSuccessMetric, "1");
    AppendFamilyHead(out, "quarnel_run_duration_seconds",
                     "Dauer des Laufs vom Verbinden bis zu den beurteilten Datensätzen.");
    AppendSample(out, "quarnel_run_duration_seconds", Seconds(duration_ms));
    AppendFamilyHead(out, "quarnel_row_limit_reached",
                     "1, wenn das Zeilenlimit das Ergebnis abgeschnitten hat, sonst 0.");
    AppendSample(out, "quarnel_row_limit_reached", limited ? "1" : "0");
    PrintMetrics(out);
    return CheckStatus(shown, limited);
}

// The summary first: the plug-in interface of monitoring systems takes the
// first line as the status and the text after its "|" as performance data.
// Returns the exit status.
int PrintOutcome(const QueryDefinition& query, int slot, const ResultSet& judged, int shown,
                 bool limited) {
    const std::vector<ResultRow>& rows = judged.rows;
    const int hidden = static_cast<int>(rows.size()) - shown;
    const int status = CheckStatus(shown, limited);
    std::string out = status == kCheckWarning ? "QUARNEL WARNING - "
                      : status == kCheckOk    ? "QUARNEL OK - "
                                              : "QUARNEL UNKNOWN - ";
    AppendCheckText(
        out, query.Description.empty() ? "Abfrage " + std::to_string(slot + 1) : query.Description);
    out += ": " + std::to_string(shown) + " angezeigt, " + std::to_string(hidden) + " versteckt" +
           (limited ? ", limitiert" : "") + " | visible=" + std::to_string(shown) +
           " hidden=" + std::to_string(hidden) + "\n";
    // The rows the message window would list, when it would open at all.
    if (shown > 0) {
        for (const ResultRow& row : rows) {
            if (row.Visible != 1) {
                continue;
            }
            AppendCheckText(out, row.key);
            for (const std::string& value : row.values) {
                out += '\t';
                AppendCheckText(out, value);
            }
            out += '\n';
            if (out.size() >= kOutputChunk) {
                Flush(out);
            }
        }
    }
    Flush(out);
    std::fflush(stdout);
    return status;
}

// A whole decimal number and nothing else.
bool ParseNumber(const char* argument, int& number) {
    const std::string_view text = argument == nullptr ? "" : argument;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// The format and the query's label as far as the arguments tell them.
// Returns false for an unknown format, which leaves the plain one.
bool TakeArguments(const char* argument, const char* format_argument) {
    const std::string_view format_name = format_argument == nullptr ? "plain" : format_argument;
    g_check.format = format_name == "openmetrics" ? CheckFormat::OpenMetrics : CheckFormat::Plain;
    g_check.labels.clear();
    int number = 0;
    if (ParseNumber(argument, number)) {
        g_check.labels = "query=\"" + std::to_string(number) + "\"";
    }
    return format_name == "plain" || format_name == "openmetrics";
}

}  // namespace

void AppendCheckText(std::string& line, std::string_view value) {
    const auto plain = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte < 0x7F && c != '\\' && c != '|';
    };
    std::size_t i = 0;
    while (i < value.size()) {
        const std::size_t run = i;
        while (i < value.size() && plain(value[i])) {
            ++i;
        }
        line.append(value.substr(run, i - run));
        if (i == value.size()) {
            break;
        }
        const auto byte = static_cast<unsigned char>(value[i]);
        switch (byte) {
            case '\\':
                line += "\\\\";
                break;
            case '\t':
                line += "\\t";
                break;
            case '\n':
                line += "\\n";
                break;
            case '\r':
                line += "\\r";
                break;
            default:
                // U+0080 to U+009F are control characters too (C2 80 to C2 9F).
                if (byte >= 0x80 && !IsC1Control(value, i)) {
                    if (const std::size_t length = p::Utf8SequenceLength(value, i)) {
                        line.append(value.substr(i, length));
                        i += length;
                        continue;
                    }
                }
                AppendHexByte(line, byte);
        }
        ++i;
    }
}

void AppendMetricLabelValue(std::string& text, std::string_view value) {
    std::size_t i = 0;
    while (i < value.size()) {
        const auto byte = static_cast<unsigned char>(value[i]);
        if (byte == '\\') {
            text += "\\\\";
        } else if (byte == '"') {
            text += "\\\"";
        } else if (byte == '\n') {
            text += "\\n";
        } else if (byte < 0x80) {
            text += value[i];
        } else if (const std::size_t length = p::Utf8SequenceLength(value, i)) {
            text.append(value.substr(i, length));
            i += length;
            continue;
        } else {
            text += "\xEF\xBF\xBD";  // U+FFFD
        }
        ++i;
    }
}

int RunCheck(int number, int timeout_seconds, CheckFormat format) {
    g_check.format = format;
    g_check.labels = "query=\"" + std::to_string(number) + "\"";
    // No toolkit may start: a box that shared code would ask for is answered
    // here, and the check tells its reasons on its own.
    p::SetDialogHandler([](const p::DialogRequest& request) {
        return p::DialogAnswer{
            request.buttons == p::MessageButtons::YesNo ? p::Answer::No : p::Answer::Ok, 0};
    });
    if (number < 1 || number > QuerySlotCount) {
        return CannotRun("Es gibt keine Abfrage " + std::to_string(number) +
                         "; die Abfragen sind von 1 bis " + std::to_string(QuerySlotCount) +
                         " nummeriert.");
    }
    const int slot = number - 1;
    // Without a file, loading would run on with empty settings.
    if (!p::FileExists(kSettingsFileName)) {
        return CannotRun("Die Datei 'Quarnel.ini' wurde nicht gefunden!");
    }
    ResetApplicationState();
    SetInitialSettings();
    // An older layout is read as it stands: only the program converts it.
    const SettingsLoad loaded = LoadSettings(p::PrimaryDisplaySize());
    if (!loaded.found) {
        return CannotRun(loaded.text);
    }
    UpdateNoActiveQueries();
    const QueryDefinition& query = Settings().queries.at(static_cast<std::size_t>(slot));
    g_check.labels += ",description=\"";
    AppendMetricLabelValue(g_check.labels, query.Description.empty()
                                               ? "Abfrage " + std::to_string(number)
                                               : query.Description);
    g_check.labels += '"';
    if (query.QueryActive != 1) {
        return CannotRun("Die Abfrage '" + QueryLabel(slot) + "' ist nicht aktiv.");
    }
    const std::string temp_dir = p::PrivateTempDir();
    if (temp_dir.empty()) {
        return CannotRun("Es gibt kein privates temporäres Verzeichnis für die Ergebnisdatei.");
    }
    SetResultFilePath(temp_dir + ResultFileName());
    const std::string& path = App().ResultFilePath;
    const std::uint32_t started = p::TickCount();
    if (!InitDatabaseEnvironment()) {
        return CannotRun(kEnvironmentFailedText);
    }
    if (!OpenDatabaseConnection()) {
        return CannotRun(ConnectFailedText());
    }
    const WriteResult write =
        WriteResultFile(ComposeQuerySql(slot), path, {}, RunLimit{timeout_seconds, true});
    const bool limited = write.limit_reached;
    const std::string& failure = write.failure;
    std::optional<ResultSet> read =
        write.rows > 0 ? ReadResultFile(path) : std::optional<ResultSet>(std::in_place);
    // Gone before anything is printed: a reader that stops early ends the
    // process with the next write.
    p::RemoveFile(path);
    CloseDatabaseConnection();
    if (write.outcome == WriteOutcome::TimedOut) {
        return CannotRun(failure);
    }
    if (!failure.empty()) {
        return CannotRun("Die Abfrage ist fehlgeschlagen: " + failure);
    }
    if (!read) {
        return CannotRun("Die Ergebnismenge konnte nicht eingelesen werden!");
    }
    const ResultSet judged = LoadRecordProperties(std::move(*read));
    const int shown = DisplayCount(judged.rows, false);
    if (format == CheckFormat::OpenMetrics) {
        return PrintOutcomeMetrics(judged, shown, limited, p::TickCount() - started);
    }
    return PrintOutcome(query, slot, judged, shown, limited);
}

int EndCheckUnstarted(const std::string& reason, const char* argument,
                      const char* format_argument) {
    std::fputs(("Quarnel: " + reason + "\n").c_str(), stderr);
    if (TakeArguments(argument, format_argument) && g_check.format == CheckFormat::OpenMetrics) {
        PrintFailedRunMetrics();
    }
    return kCheckUnknown;
}

int RunCheck(const char* argument, const char* timeout_argument, const char* format_argument) {
    if (!TakeArguments(argument, format_argument)) {
        return CannotRun("Die Option --format kennt nur plain und openmetrics.");
    }
    int number = 0;
    if (!ParseNumber(argument, number)) {
        return CannotRun("Die Option --check braucht die Nummer einer Abfrage (1 bis " +
                         std::to_string(QuerySlotCount) + ").");
    }
    int timeout = kCheckDefaultTimeout;
    if (timeout_argument != nullptr && (!ParseNumber(timeout_argument, timeout) || timeout < 1 ||
                                        timeout > kCheckLongestTimeout)) {
        return CannotRun("Die Option --timeout braucht eine Zahl von Sekunden (1 bis " +
                         std::to_string(kCheckLongestTimeout) + ").");
    }
    return RunCheck(number, timeout, g_check.format);
}

}  // namespace quarnel
