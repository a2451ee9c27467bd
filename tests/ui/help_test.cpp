/*
 * Tests ShowHelp, which opens the help file in a viewer found on PATH, on the page for the asking
 * window's code. A missing help file raises one error dialog and starts nothing, and a missing
 * viewer does nothing. The fixture narrows PATH to a folder of logging scripts that AddViewer
 * writes, restores PATH afterwards, and reads the resulting log through ViewerLog. F1 in the main
 * and message windows must reach the same pages.
 */
#include "ui/help.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/event_loop.h"
#include "core/ids.h"
#include "db/result_set.h"
#include "platform/toolkit.h"
#include "support/program.h"
#include "ui/message_window.h"

namespace quarnel::testing {
namespace {

namespace fs = std::filesystem;
namespace p = platform;

// Compared verbatim with the dialog text.
constexpr const char* kMissing = "Die Hilfedatei Quarnel.chm kannn nicht gefunden werden!";

// PATH holds only a folder of stand-in viewers, each of which appends its
// name and arguments to "viewer.log": "name [arg][arg]".
class HelpTest : public ProgramTest {
protected:
    // PATH is saved before it is replaced; with no PATH set, an empty string is saved and
    // restored.
    void SetUp() override {
        ProgramTest::SetUp();
        EnsureToolkit();
        if (const char* path = std::getenv("PATH")) {
            saved_path_ = path;
        }
        fs::create_directory("bin");
        setenv("PATH", (dir / "bin").c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", saved_path_.c_str(), 1);
        ProgramTest::TearDown();
    }
    void AddViewer(const std::string& name) {
        const fs::path script = fs::path("bin") / name;
        // The script writes its own base name, each argument in brackets, then a line feed,
        // appending, so calls accumulate lines: "kchmviewer
        // [-showPage][files/quarnel-window-main.htm][<chm>]".
        WriteBytes(script,
                   "#!/bin/sh\n{ printf '%s ' \"${0##*/}\"; printf '[%s]' \"$@\"; echo; } >> '" +
                       (dir / "viewer.log").string() + "'\n");
        // Owner permissions make the script executable, and so a program on PATH.
        fs::permissions(script, fs::perms::owner_all);
    }
    // The log once it holds `lines` lines, or what it holds when the
    // viewers took too long to start.
    static std::string ViewerLog(int lines = 1) {
        // Eventually retries the read until the log holds enough line feeds or time runs out.
        std::string log;
        Eventually([&] {
            log = ReadBytes("viewer.log");
            return std::count(log.begin(), log.end(), '\n') >= lines;
        });
        return log;
    }
    // The absolute path the viewers receive as their argument.
    std::string Chm() const { return (dir / "Quarnel.chm").string(); }

    std::string saved_path_;
};

TEST_F(HelpTest, AMissingHelpFileIsReportedAndNoViewerStarts) {
    AddViewer("kchmviewer");
    ShowHelp(kMenuHelpMain);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].text, kMissing);
    EXPECT_EQ(dialogs.requests[0].icon, p::MessageIcon::Error);
    EXPECT_EQ(dialogs.requests[0].buttons, p::MessageButtons::Ok);

    // A viewer started above would have written its line before this one.
    WriteBytes("Quarnel.chm", "ITSF");
    // Code 0 with the file present opens it without a page, and the dialog count stays at one.
    ShowHelp(0);
    EXPECT_EQ(ViewerLog(), "kchmviewer [" + Chm() + "]\n");
    EXPECT_EQ(dialogs.requests.size(), 1u);
}

TEST_F(HelpTest, TheViewerOpensTheAskingWindowsPage) {
    // Four bytes are enough here for the help file to count as present.
    WriteBytes("Quarnel.chm", "ITSF");
    struct Case {
        int code;
        std::string kchmviewer;  // its arguments
        std::string xchm;
    };
    const std::string chm = Chm();
    // The three menu codes map to their pages; 0 and an unknown 127 open the file without a page.
    // kchmviewer takes -showPage, the page and the file, while xchm takes one file: URL with the
    // page after "#xchm:/".
    const Case cases[] = {
        {kMenuHelpMain, "[-showPage][files/quarnel-window-main.htm][" + chm + "]",
         "[file:" + chm + "#xchm:/files/quarnel-window-main.htm]"},
        {kMenuHelpMessage, "[-showPage][files/quarnel-window-message.htm][" + chm + "]",
         "[file:" + chm + "#xchm:/files/quarnel-window-message.htm]"},
        {kMenuHelpSettings, "[-showPage][files/quarnel-window-settings.htm][" + chm + "]",
         "[file:" + chm + "#xchm:/files/quarnel-window-settings.htm]"},
        {0, "[" + chm + "]", "[" + chm + "]"},
        {127, "[" + chm + "]", "[" + chm + "]"},
    };
    // xchm alone, then both: kchmviewer is preferred.
    for (const char* viewer : {"xchm", "kchmviewer"}) {
        // On the second pass xchm is still on PATH, so kchmviewer's expected form shows it is
        // preferred.
        AddViewer(viewer);
        for (const Case& c : cases) {
            // Each case starts from an empty log, so ViewerLog() sees only this call's line.
            fs::remove("viewer.log");
            ShowHelp(c.code);
            EXPECT_EQ(ViewerLog(), std::string(viewer) + " " +
                                       (viewer == std::string("xchm") ? c.xchm : c.kchmviewer) +
                                       "\n")
                << c.code;
        }
    }
    EXPECT_TRUE(dialogs.requests.empty());
}

TEST_F(HelpTest, WithoutAViewerNothingHappens) {
    WriteBytes("Quarnel.chm", "ITSF");
    // A file that exists but is not executable is no viewer.
    WriteBytes("bin/kchmviewer", "#!/bin/sh\n");  // not executable: no program
    ShowHelp(kMenuHelpMain);
    ShowHelp(0);
    EXPECT_TRUE(dialogs.requests.empty());
}

// F1 pressed in the main window and in the message window.
TEST_F(HelpTest, F1OpensThePageOfItsWindow) {
    WriteBytes("Quarnel.ini", SettingsText("QuarnelTest", {0}));
    ASSERT_EQ(Start(), StartOutcome::Run);
    // Dialogs raised during startup are cleared so only help's dialogs are counted.
    dialogs.requests.clear();
    AddViewer("kchmviewer");
    WriteBytes("Quarnel.chm", "ITSF");

    // Pending events are drained so the next pass handles the key stroke.
    p::DrainEvents();
    p::SimulateKeyStroke(p::kMainWindow, p::kKeyF1);
    EXPECT_TRUE(RunEventLoopPass(1000));
    EXPECT_EQ(ViewerLog(1),
              "kchmviewer [-showPage][files/quarnel-window-main.htm][" + Chm() + "]\n");

    OpenMessageWindow(1);
    ASSERT_TRUE(p::IsWindowOpen(p::kMessageWindow));
    p::DrainEvents();
    p::SimulateKeyStroke(p::kMessageWindow, p::kKeyF1);
    EXPECT_TRUE(RunEventLoopPass(1000));
    // The log is not removed between the strokes, so both lines appear in order.
    EXPECT_EQ(ViewerLog(2),
              "kchmviewer [-showPage][files/quarnel-window-main.htm][" + Chm() + "]\n" +
                  "kchmviewer [-showPage][files/quarnel-window-message.htm][" + Chm() + "]\n");
    CloseMessageWindow();
    EXPECT_TRUE(dialogs.requests.empty());
}

}  // namespace
}  // namespace quarnel::testing
