/*
 * Tests the about window: it opens at a fixed size near the centre of the main window, disables
 * the main window while open, and switches its text field between the credits and the change log
 * read from "Quarnel_changelog.txt". The fixture builds a shown main window with fixed geometry
 * before each test and closes any about or message window before the toolkit is released. Split
 * and Join convert the credits, whose lines end in CR LF, into the LF-only form the text field
 * shows. Further tests pin the change log's line-end and encoding handling, the sentence shown
 * when the file is missing, and the credits' fixed layout.
 */
#include "ui/about_window.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/ids.h"
#include "db/result_set.h"
#include "platform/toolkit.h"
#include "support/program.h"
#include "support/workspace.h"
#include "ui/main_window.h"
#include "ui/message_window.h"
#include "ui/program_version.h"

namespace quarnel::testing {
namespace {

namespace p = platform;

using Lines = std::vector<std::string>;

// Button labels name the view a click switches to, so the credits view shows kShowChangeLog.
constexpr const char* kShowChangeLog = "Zeige Änderungslog";
constexpr const char* kShowCredits = "Zeige Credits";
// The field shows exactly this text, leading line feed and space included, when the change log
// cannot be read.
constexpr const char* kNotFound = "\n Die Datei 'Quarnel_changelog.txt' wurde nicht gefunden!";
constexpr const char* kChangeLog = "Quarnel_changelog.txt";

// Cuts at every occurrence of the separator, so there is always one more piece than separators:
// Split("a\r\nb\r\n", "\r\n") gives {"a", "b", ""}, and an empty text gives {""}.
Lines Split(const std::string& text, const std::string& separator) {
    Lines lines;
    std::size_t start = 0;
    for (std::size_t end = text.find(separator); end != std::string::npos;
         end = text.find(separator, start)) {
        lines.push_back(text.substr(start, end - start));
        // Skipping the whole separator keeps a two-byte CR LF from leaving a stray LF at the start
        // of the next piece.
        start = end + separator.size();
    }
    // The rest after the last separator, empty when the text ends with one.
    lines.push_back(text.substr(start));
    return lines;
}

// Inverse of Split: the separator goes only between pieces, so Join(Split(t, s), s) returns t.
std::string Join(const Lines& lines, const std::string& separator) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += (i > 0 ? separator : "") + lines[i];
    }
    return text;
}

class AboutWindowTest : public Workspace {
protected:
    // Fonts are loaded before the main window is created. The main window gets a known place (x
    // 200, y 150, 600 by 500) and is shown, so the about window's centring can be checked against
    // it.
    void SetUp() override {
        Workspace::SetUp();
        EnsureToolkit();
        ResetProgramState(400, 250);
        p::LoadFont(kFontSans, "MS Sans Serif", 8);
        p::LoadFont(kFontMonospaced, "Courier", 10);
        CreateMainWindow();
        p::SetWindowGeometry(p::kMainWindow, {200, 150, 600, 500});
        p::ShowWindow(p::kMainWindow, p::ShowState::Normal);
    }
    // Windows a test left open are closed while the toolkit is still there.
    void TearDown() override {
        CloseAboutWindow();
        CloseMessageWindow();
        p::ReleaseToolkit();
        Workspace::TearDown();
    }
    static std::string Shown() { return p::ControlText(kAboutText); }
    // The credits as the text field shows them, one line feed a line.
    static std::string ShownCredits() { return Join(Split(CreditsText(), "\r\n"), "\n"); }
    // Returns the toggle button's label after the switch, which names the view the next switch
    // leads to.
    static std::string Toggle() {
        ToggleAboutView();
        return p::ControlText(kAboutToggleButton);
    }
};

TEST_F(AboutWindowTest, OpensCentredOnTheMainWindowInTheCreditsViewAndDisablesIt) {
    OpenAboutWindow();
    ASSERT_TRUE(p::IsWindowVisible(p::kAboutWindow));
    EXPECT_EQ(p::WindowTitle(p::kAboutWindow), "Über Quarnel");
    const p::Rect about = p::WindowGeometry(p::kAboutWindow);
    const p::Rect main = p::WindowGeometry(p::kMainWindow);
    // The about window has a fixed size, whatever the main window's size.
    EXPECT_EQ(about.width, 451);
    EXPECT_EQ(about.height, 431);
    // Client sizes; the frames and the main window's menu bar move the
    // centres apart by a few pixels.
    EXPECT_NEAR(about.x + about.width / 2, main.x + main.width / 2, 12);
    EXPECT_NEAR(about.y + about.height / 2, main.y + main.height / 2, 30);

    // Rectangles are x, y, width, height in the about window; the toggle button's right edge (330
    // + 115 = 445) lines up with the text field's (5 + 440).
    const std::pair<int, p::Rect> places[] = {
        {kAboutPicture, {5, 5, 440, 83}},
        {kAboutText, {5, 90, 440, 305}},
        {kAboutCloseButton, {5, 402, 80, 25}},
        {kAboutToggleButton, {330, 402, 115, 25}},
    };
    for (const auto& [id, rect] : places) {
        const p::Rect at = p::ControlGeometry(id);
        // Comparing as vectors prints all four numbers on a mismatch, and the id names the
        // control.
        EXPECT_EQ((std::vector<int>{at.x, at.y, at.width, at.height}),
                  (std::vector<int>{rect.x, rect.y, rect.width, rect.height}))
            << id;
    }
    // The banner image lives only while the window is open; it is released on close.
    EXPECT_TRUE(p::ImageLoaded(kImageAboutBanner));
    EXPECT_EQ(p::ControlText(kAboutCloseButton), "Ok");
    EXPECT_EQ(p::ControlText(kAboutToggleButton), kShowChangeLog);
    EXPECT_EQ(Shown(), ShownCredits());
    EXPECT_FALSE(p::IsWindowEnabled(p::kMainWindow));
    EXPECT_TRUE(p::IsWindowEnabled(p::kAboutWindow));

    CloseAboutWindow();
    EXPECT_FALSE(p::IsWindowOpen(p::kAboutWindow));
    EXPECT_TRUE(p::IsWindowEnabled(p::kMainWindow));
    EXPECT_FALSE(p::ImageLoaded(kImageAboutBanner));
}

// The second opening starts in the credits view even though the window was closed in the change
// log view.
TEST_F(AboutWindowTest, ToggleSwitchesViewsAndEveryOpeningStartsWithTheCredits) {
    WriteBytes(kChangeLog, "Version 1\r\n- erste Fassung\r\n");
    OpenAboutWindow();
    EXPECT_EQ(Toggle(), kShowCredits);
    EXPECT_EQ(Shown(), "Version 1\n- erste Fassung\n");
    EXPECT_EQ(Toggle(), kShowChangeLog);
    EXPECT_EQ(Shown(), ShownCredits());
    EXPECT_FALSE(p::IsWindowEnabled(p::kMainWindow));
    EXPECT_EQ(Toggle(), kShowCredits);
    CloseAboutWindow();

    OpenAboutWindow();
    EXPECT_EQ(p::ControlText(kAboutToggleButton), kShowChangeLog);
    EXPECT_EQ(Shown(), ShownCredits());
    EXPECT_EQ(Toggle(), kShowCredits);
    EXPECT_EQ(Shown(), "Version 1\n- erste Fassung\n");
}

// CR LF, a lone CR and a lone LF each end one line, and every line, the last included, is shown
// with one LF; in the fifth case CR ends "eins", CR LF ends an empty line, and LF LF end "zwei"
// and another empty line.
TEST_F(AboutWindowTest, ChangeLogShowsEveryLineFollowedByALineFeed) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"eins\r\nzwei\r\n", "eins\nzwei\n"},
        {"eins\nzwei", "eins\nzwei\n"},
        {"eins\rzwei\r", "eins\nzwei\n"},
        {"eins\r\r\nzwei\n\ndrei", "eins\n\nzwei\n\ndrei\n"},
        {"\n", "\n"},
        {"\r", "\n"},
        {"Änderungen\n", "Änderungen\n"},
        // A byte that is no UTF-8 shows as its Windows-1252 character.
        {"M\xfcller \x80\n", "Müller €\n"},
    };
    // One opening serves all cases, since each ShowChangeLog call reads the file anew.
    OpenAboutWindow();
    for (const auto& [file, shown] : cases) {
        WriteBytes(kChangeLog, file);
        ShowChangeLog();
        EXPECT_EQ(Shown(), shown) << file;
    }
}

TEST_F(AboutWindowTest, MissingOrUnreadableChangeLogShowsTheSentence) {
    OpenAboutWindow();
    EXPECT_EQ(Toggle(), kShowCredits);
    EXPECT_EQ(Shown(), kNotFound);
    // A missing file shows the sentence in the field and raises no dialog.
    EXPECT_TRUE(dialogs.requests.empty());

    // A directory under the file's name exists but cannot be read as text and gives the same
    // sentence.
    std::filesystem::create_directory(kChangeLog);
    ShowChangeLog();
    EXPECT_EQ(Shown(), kNotFound);
}

TEST_F(AboutWindowTest, CreditsFollowTheirFixedLayout) {
    const std::string credits = CreditsText();
    const Lines lines = Split(credits, "\r\n");
    // CR LF joins every line, and no other line break is in the text.
    EXPECT_EQ(Join(lines, "\r\n"), credits);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    }
    EXPECT_EQ(credits.find("[VERSION]"), std::string::npos);

    // Four header lines, an empty line, the version line, the fixed block and the closing line
    // need at least 24 lines.
    ASSERT_GE(lines.size(), 24u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(lines[i].size(), 49u) << lines[i];
        EXPECT_NE(lines[i].find_first_not_of(' '), std::string::npos);
    }
    EXPECT_EQ(lines[4], "");

    const std::string version = VersionLine();
    // rfind with position 0 tests for a prefix; the size check below requires something between
    // the parentheses.
    EXPECT_EQ(version.rfind("Version 0.93.05 build 125 (", 0), 0u) << version;
    EXPECT_TRUE(version.ends_with(") - 11.01.2008")) << version;
    EXPECT_GT(version.size(), std::string("Version 0.93.05 build 125 () - 11.01.2008").size());

    std::size_t at = 5;
    while (at < lines.size() && lines[at] != "    " + version) {
        ++at;
    }
    ASSERT_LT(at, lines.size()) << "no version line";
    EXPECT_GT(at, 6u);  // own lines between two empty ones
    EXPECT_EQ(lines[at - 1], "");
    // One space followed by 52 underscores.
    const std::string separator = " " + std::string(52, '_');
    const Lines fixed = {
        "",
        "      Ein Tool zum automatisierten Überwachen ",
        "                von Datenbanktabellen",
        separator,
        "",
        " Kommandozeilenparameter:",
        "",
        " -a = aktiviert nach dem Start den Automatikmodus",
        " -m = minimiert das Fenster nach dem Start",
        " -v = zeigt auch versteckte Datensätze an",
        separator,
    };
    // Strictly greater leaves at least one line after the fixed block for the closing line.
    ASSERT_GT(lines.size(), at + 1 + fixed.size());
    EXPECT_EQ(Lines(lines.begin() + static_cast<long>(at) + 1,
                    lines.begin() + static_cast<long>(at + 1 + fixed.size())),
              fixed);
    // The credits end with a line holding a single space.
    EXPECT_EQ(lines.back(), " ");
}

// The main window stays disabled until the last of the two windows closes, not when the about
// window does.
TEST_F(AboutWindowTest, AMessageWindowOpenedMeanwhileKeepsTheMainWindowDisabled) {
    OpenAboutWindow();
    OpenMessageWindow(1);
    ASSERT_TRUE(p::IsWindowOpen(p::kMessageWindow));
    CloseAboutWindow();
    EXPECT_FALSE(p::IsWindowEnabled(p::kMainWindow));
    CloseMessageWindow();
    EXPECT_TRUE(p::IsWindowEnabled(p::kMainWindow));
}

}  // namespace
}  // namespace quarnel::testing
