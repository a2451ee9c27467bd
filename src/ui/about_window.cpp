#include "ui/about_window.h"

#include <string_view>

#include "platform/os.h"
#include "platform/toolkit.h"
#include "ui/about_banner.h"
#include "ui/control_table.h"
#include "ui/program_version.h"

namespace quarnel {

namespace {

namespace p = platform;

constexpr const char* kChangeLogFile = "Quarnel_changelog.txt";
constexpr const char* kShowChangeLog = "Zeige Änderungslog";
constexpr const char* kShowCredits = "Zeige Credits";

// The credits, one entry a line; the banner lines are 49 characters wide so
// that they stand as one picture in the monospaced font.
constexpr std::string_view kCreditLines[] = {
    R"(     ___                                     _   )",
    R"(    / _ \   _  _   __ _   _ _   _ _    ___  | |  )",
    R"(   | (_) | | || | / _` | | '_| | ' \  / -_) | |  )",
    R"(    \__\_\  \_,_| \__,_| |_|   |_||_| \___| |_|  )",
    "",
    "        Datenbanktabellen im Blick behalten",
    "",
    "    [VERSION]",
    "",
    "      Ein Tool zum automatisierten Überwachen ",
    "                von Datenbanktabellen",
    " ____________________________________________________",
    "",
    " Kommandozeilenparameter:",
    "",
    " -a = aktiviert nach dem Start den Automatikmodus",
    " -m = minimiert das Fenster nach dem Start",
    " -v = zeigt auch versteckte Datensätze an",
    " ____________________________________________________",
    "",
    " Quarnel baut auf freier Software auf:",
    "   Qt 6        Fenster und Bedienelemente",
    "   unixODBC    Zugriff auf die Datenbanken",
    "   zlib        Prüfsummen der Datensätze",
    "",
    " Quarnel ist freie Software unter der MIT-Lizenz.",
    " ",
};

// Which of its two texts the open window shows.
struct AboutWindowState {
    bool credits_shown = true;
};

AboutWindowState& State() {
    static AboutWindowState state;
    return state;
}

void ReplaceAll(std::string& text, std::string_view what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
}

// Each line of the file followed by a line feed; a line ends at CR LF, LF
// or CR. The bytes stay as they are: the toolkit shows valid UTF-8 as such
// and any other byte as its Windows-1252 character.
std::string ChangeLogLines(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size() + 1);
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            text.append(bytes, start, std::string::npos);
            text += '\n';
            break;
        }
        text.append(bytes, start, end - start);
        text += '\n';
        start = end + 1;
        if (bytes[end] == '\r' && start < bytes.size() && bytes[start] == '\n') {
            ++start;
        }
    }
    return text;
}

}  // namespace

std::string CreditsText() {
    std::string text;
    for (const std::string_view line : kCreditLines) {
        if (line.data() != kCreditLines[0].data()) {
            text += "\r\n";
        }
        text += line;
    }
    ReplaceAll(text, "[VERSION]", VersionLine());
    return text;
}

void OpenAboutWindow() {
    p::WindowOptions options;
    options.title = "Über Quarnel";
    options.geometry = {0, 0, 451, 431};
    options.sizable = false;
    options.minimize_box = false;
    options.maximize_box = false;
    options.owner = p::kMainWindow;
    if (!p::OpenWindow(p::kAboutWindow, options)) {
        return;
    }
    p::LoadImageXpm(kImageAboutBanner, AboutBannerXpm(), "Quarnel");
    const ControlRow controls[] = {
        {.kind = p::ControlKind::Image,
         .id = kAboutPicture,
         .rect = {5, 5, 440, 83},
         .image = kImageAboutBanner},
        {p::ControlKind::TextView, kAboutText, {5, 90, 440, 305}},
        {p::ControlKind::Button, kAboutCloseButton, {5, 402, 80, 25}, p::kAnchorTopLeft, "Ok"},
        {p::ControlKind::Button,
         kAboutToggleButton,
         {330, 402, 115, 25},
         p::kAnchorTopLeft,
         kShowChangeLog},
    };
    CreateControls(p::kAboutWindow, controls);
    State().credits_shown = true;
    ShowCredits();
    p::CenterWindowOn(p::kAboutWindow, p::kMainWindow);
    p::ShowWindow(p::kAboutWindow, p::ShowState::Normal);
}

void ToggleAboutView() {
    if (!p::IsWindowOpen(p::kAboutWindow)) {
        return;
    }
    AboutWindowState& state = State();
    if (state.credits_shown) {
        p::SetControlText(kAboutToggleButton, kShowCredits);
        ShowChangeLog();
    } else {
        p::SetControlText(kAboutToggleButton, kShowChangeLog);
        ShowCredits();
    }
    state.credits_shown = !state.credits_shown;
}

void CloseAboutWindow() {
    if (!p::IsWindowOpen(p::kAboutWindow)) {
        return;
    }
    // A message window opened meanwhile (a run from the tray menu or the
    // automatic mode) keeps the main window disabled until it closes.
    if (!p::IsWindowOpen(p::kMessageWindow)) {
        p::SetWindowEnabled(p::kMainWindow, true);
    }
    p::CloseWindow(p::kAboutWindow);
    p::FreeImage(kImageAboutBanner);
}

void ShowCredits() {
    p::SetWindowEnabled(p::kMainWindow, false);
    // The text view is read-only and wraps at its width.
    p::SetControlFont(kAboutText, kFontMonospaced);
    p::SetControlText(kAboutText, CreditsText());
}

void ShowChangeLog() {
    p::SetControlFont(kAboutText, kFontSans);
    std::string bytes;
    if (p::ReadFile(p::FindDataFile(kChangeLogFile), bytes)) {
        p::SetControlText(kAboutText, ChangeLogLines(bytes));
    } else {
        p::SetControlText(
            kAboutText, std::string("\n Die Datei '") + kChangeLogFile + "' wurde nicht gefunden!");
    }
}

}  // namespace quarnel
