#include "app/check_command.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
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

namespace quarnel {

namespace {

namespace p = platform;

struct CheckState {
    // The message boxes that the shared code of a run asked for.
    std::vector<p::DialogRequest> boxes;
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

// Monitoring systems show standard output; a person at a terminal or cron
// reads standard error. A driver's message or a description in the reason
// may hold a "|" or control bytes: on standard output they are escaped as
// in the record lines, so the status stays one text without performance data.
int CannotRun(const std::string& reason) {
    const std::string line = OneLine(reason);
    std::fputs(("Quarnel: " + line + "\n").c_str(), stderr);
    std::string out = "QUARNEL UNKNOWN - ";
    AppendCheckText(out, line);
    out += '\n';
    std::fputs(out.c_str(), stdout);
    return kCheckUnknown;
}

std::string LastBoxText() {
    if (g_check.boxes.empty()) {
        return "";
    }
    const p::DialogRequest& box = g_check.boxes.back();
    return box.detail.empty() ? box.text : box.text + " (" + box.detail + ")";
}

void Flush(std::string& out) {
    std::fwrite(out.data(), 1, out.size(), stdout);
    out.clear();
}

// The summary first: the plug-in interface of monitoring systems takes the
// first line as the status and the text after its "|" as performance data.
// Returns the exit status: rows past the row limit were never looked at, so
// a cut-off result without a visible record is no all-clear.
int PrintOutcome(const QueryDefinition& query, int slot, int shown, bool limited) {
    const std::vector<ResultRow>& rows = Results().rows;
    const int hidden = static_cast<int>(rows.size()) - shown;
    const int status = shown > 0 ? kCheckWarning : limited ? kCheckUnknown : kCheckOk;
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

int RunCheck(int number, int timeout_seconds) {
    // Boxes of the shared code are caught here: no toolkit may start, and
    // whatever a box would have told is the reason the check cannot run.
    p::SetDialogHandler([](const p::DialogRequest& request) {
        g_check.boxes.push_back(request);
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
    App() = ApplicationState{};
    SetInitialSettings();
    // An older layout is read as it stands: only the program converts it.
    LoadSettings();
    if (!g_check.boxes.empty()) {
        return CannotRun(LastBoxText());
    }
    const QueryDefinition& query = Settings().queries.at(static_cast<std::size_t>(slot));
    if (query.QueryActive != 1) {
        return CannotRun("Die Abfrage '" + QueryLabel(slot) + "' ist nicht aktiv.");
    }
    const std::string temp_dir = p::PrivateTempDir();
    if (temp_dir.empty()) {
        return CannotRun("Es gibt kein privates temporäres Verzeichnis für die Ergebnisdatei.");
    }
    std::string& path = App().ResultFilePath;
    path = temp_dir + ResultFileName();
    if (!InitDatabaseEnvironment() || !OpenDatabaseConnection()) {
        return CannotRun(LastBoxText());
    }
    const int written = WriteResultFile(ComposeQuerySql(slot), FeedbackTarget::MessageWindow,
                                        RunLimit{timeout_seconds, true});
    const WriteOutcome outcome = LastWriteOutcome();
    const bool limited = LastWriteReachedLimit();
    const std::string failure = WriteFailureText();
    const int read = written > 0 ? ReadResultFile(FeedbackTarget::MessageWindow) : 0;
    // Gone before anything is printed: a reader that stops early ends the
    // process with the next write.
    p::RemoveFile(path);
    CloseDatabaseConnection();
    if (outcome == WriteOutcome::TimedOut) {
        return CannotRun(failure);
    }
    if (!failure.empty()) {
        return CannotRun("Die Abfrage ist fehlgeschlagen: " + failure);
    }
    if (read < 0) {
        return CannotRun("Die Ergebnismenge konnte nicht eingelesen werden!");
    }
    const int shown = read > 0 ? std::max(LoadRecordProperties(), 0) : 0;
    return PrintOutcome(query, slot, shown, limited);
}

int RunCheck(const char* argument, const char* timeout_argument) {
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
    return RunCheck(number, timeout);
}

}  // namespace quarnel
