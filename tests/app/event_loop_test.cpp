/*
 * Drives the program's event loop end to end. Each test writes Quarnel.ini through StartWith,
 * starts the program, then feeds it menu commands, simulated platform events (close box, key
 * release, resize, clicks) and single loop passes. It then checks app state, window state and the
 * message-box requests that dialogs records. Answer must be set before the event that asks the
 * question. MenuCommand and RunEventLoopPass return true while the program keeps running and false
 * once a quit goes through. Tests that start more than once call Stop between starts.
 */
#include <string>

#include "app/event_loop.h"
#include "config/settings.h"
#include "core/app_state.h"
#include "core/event_pump.h"
#include "platform/toolkit.h"
#include "support/program.h"
#include "ui/main_window.h"

namespace quarnel::testing {
namespace {

namespace p = platform;
using p::EventKind;

// The quit question is compared exactly against recorded requests, so it must match the program's
// text character for character.
const char* const kQuitQuestion = "Soll das Programm wirklich beendet werden?";

class EventLoopTest : public ProgramTest {
protected:
    // Builds the INI from SettingsText, with the given lines as program settings under database
    // name QuarnelTest, and requires a Run outcome. ASSERT inside this void helper only leaves the
    // helper, so the caller carries on after a failed start.
    void StartWith(const std::string& program_settings) {
        WriteBytes("Quarnel.ini", SettingsText("QuarnelTest", {0, 1}, program_settings));
        ASSERT_EQ(Start(), StartOutcome::Run);
        // Drops requests made during startup, so each test counts only the dialogs its own actions
        // cause.
        dialogs.requests.clear();
    }
};

// One row of the quit table: the settings text, the answer queued for the question, whether a
// question is expected, and whether the program should quit.
struct QuitCase {
    const char* settings;
    platform::Answer answer;
    bool asks;
    bool quits;
};

class QuitTest : public EventLoopTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitTest, QuitCommandsAskAsConfigured) {
    const QuitCase& c = GetParam();
    // Both the quit menu id and 105 go through the same case, with a fresh start for each, because
    // a quit ends the program.
    for (int id : {static_cast<int>(kMenuQuit), 105}) {
        StartWith(c.settings);
        dialogs.Answer(c.answer);
        // MenuCommand returns false when the program quits, so it must equal the negation of
        // quits.
        EXPECT_EQ(MenuCommand(id), !c.quits);
        EXPECT_EQ(App().QuitRequested, c.quits ? 1 : 0);
        // ASSERT rather than EXPECT, so index 0 below is never read from an empty list.
        ASSERT_EQ(dialogs.requests.size(), c.asks ? 1u : 0u);
        if (c.asks) {
            EXPECT_EQ(dialogs.requests[0].text, kQuitQuestion);
            EXPECT_EQ(dialogs.requests[0].buttons, p::MessageButtons::YesNo);
            EXPECT_EQ(dialogs.requests[0].icon, p::MessageIcon::Error);
        }
        Stop();
    }
}

// Asking with Yes quits and asking with No stays. With AskBeforeQuit off, No is queued but no
// question appears and the program quits, so the answer is never consulted.
INSTANTIATE_TEST_SUITE_P(
    Answers, QuitTest,
    ::testing::Values(QuitCase{"AskBeforeQuit = 1\r\n", p::Answer::Yes, true, true},
                      QuitCase{"AskBeforeQuit = 1\r\n", p::Answer::No, true, false},
                      QuitCase{"AskBeforeQuit = 0\r\n", p::Answer::No, false, true}));

// With MinimizeAtQuit on, the close box minimizes the window without asking and leaves it open.
// With it off, the question comes; No keeps the window and Yes ends the loop.
TEST_F(EventLoopTest, CloseBoxAsksOrMinimizesAsConfigured) {
    StartWith("MinimizeAtQuit = 1\r\n");
    // Empties events left from startup, so the pass handles the simulated close box.
    p::DrainEvents();
    p::SimulateCloseBox(p::kMainWindow);
    EXPECT_TRUE(RunEventLoopPass(1000));
    EXPECT_TRUE(dialogs.requests.empty());
    EXPECT_TRUE(p::IsWindowOpen(p::kMainWindow));
    EXPECT_TRUE(p::IsWindowMinimized(p::kMainWindow));
    Stop();

    StartWith("MinimizeAtQuit = 0\r\n");
    dialogs.Answer(p::Answer::No);
    p::DrainEvents();
    p::SimulateCloseBox(p::kMainWindow);
    EXPECT_TRUE(RunEventLoopPass(1000));
    EXPECT_TRUE(dialogs.Saw(kQuitQuestion));
    EXPECT_TRUE(p::IsWindowVisible(p::kMainWindow));

    dialogs.Answer(p::Answer::Yes);
    p::DrainEvents();
    p::SimulateCloseBox(p::kMainWindow);
    // The Yes answer makes the pass return false: the loop reports that the program ends.
    EXPECT_FALSE(RunEventLoopPass(1000));
}

// A real F8 release typed into the query field must reach the queue as exactly one KeyRelease
// addressed to the main window, not to the field.
TEST_F(EventLoopTest, RealF8ReleaseInTheQueryFieldArrivesAsKeyRelease) {
    StartWith("");
    p::SetFocus(kQueryField);
    p::SimulateKeyRelease(kQueryField, p::kKeyF8);
    p::Event event = p::WaitEvent(1000);
    while (event.kind == EventKind::Gadget) {  // focus reports of the field itself
        event = p::WaitEvent(1000);
    }
    EXPECT_EQ(event.kind, EventKind::KeyRelease);
    EXPECT_EQ(event.window, p::kMainWindow);
    EXPECT_EQ(event.key, 119);
    int more_releases = 0;
    // Empties the rest of the queue and counts releases. A second one would mean the key was
    // reported twice.
    for (event = p::TakeEvent(); event.kind != EventKind::None; event = p::TakeEvent()) {
        more_releases += event.kind == EventKind::KeyRelease ? 1 : 0;
    }
    EXPECT_EQ(more_releases, 0);
}

// A selector change updates SelectedQuery. Query text made only of spaces and line breaks disables
// the run button, real SQL enables it, and the stop button stays off because nothing runs.
TEST_F(EventLoopTest, SelectorAndQueryFieldEventsReachTheirHandlers) {
    StartWith("");
    p::SetControlState(kQuerySelector, 1);
    Pass({EventKind::Gadget, p::kMainWindow, kQuerySelector, 0, 0});
    EXPECT_EQ(App().SelectedQuery, 1);

    p::SetControlText(kQueryField, "  \r\n ");
    Pass({EventKind::Gadget, p::kMainWindow, kQueryField, 0, 0});
    EXPECT_FALSE(p::IsControlEnabled(kRunFieldButton));
    p::SetControlText(kQueryField, "select 1");
    Pass({EventKind::Gadget, p::kMainWindow, kQueryField, 0, 0});
    EXPECT_TRUE(p::IsControlEnabled(kRunFieldButton));
    EXPECT_FALSE(p::IsControlEnabled(kStopButton));
}

// An unknown menu id, a quit id from another window, a result-list event and a tray click all keep
// the loop running. None of them shows a dialog or touches status part 2.
TEST_F(EventLoopTest, UnknownIdsAndOtherWindowsAreIgnored) {
    StartWith("");
    const std::string status = p::StatusText(p::kMainWindow, 2);
    EXPECT_TRUE(MenuCommand(999));
    // Even the quit id is ignored when it comes from a window other than the main one.
    EXPECT_TRUE(Pass({EventKind::Menu, p::kAboutWindow, kMenuQuit, 0, 0}));
    EXPECT_TRUE(Pass({EventKind::Gadget, p::kMainWindow, kResultList, 2, 0}));
    EXPECT_TRUE(Pass({EventKind::Tray, p::kMainWindow, 1, 0, 0}));  // left click
    EXPECT_TRUE(dialogs.requests.empty());
    EXPECT_EQ(p::StatusText(p::kMainWindow, 2), status);
}

// Saving the geometry writes the main window's width into Quarnel.ini in the file's CRLF line
// format and confirms it with a message.
TEST_F(EventLoopTest, SaveGeometryItemWritesAndConfirms) {
    StartWith("");
    p::SetWindowGeometry(p::kMainWindow, {12, 34, 456, 234});
    MenuCommand(kMenuSaveGeometry);
    EXPECT_TRUE(dialogs.Saw("Fenstergröße wurde gespeichert"));
    const std::string saved = ReadBytes("Quarnel.ini");
    EXPECT_NE(saved.find("Main_Width = 456\r\n"), std::string::npos) << saved;
}

// A minimized main window's place is not the one to restore: the stored one
// stays, while the other windows' places are written and confirmed.
TEST_F(EventLoopTest, SaveGeometryItemKeepsTheStoredPlaceOfAMinimizedMainWindow) {
    StartWith("");
    const std::string main_place =
        "[GUI]\r\nMain_X = 11\r\nMain_Y = 22\r\nMain_Width = 333\r\nMain_Height = 44\r\n";
    // Overwrites the file after start, so it holds a known main place to compare against. The
    // settings already in memory stay as loaded.
    WriteBytes("Quarnel.ini", main_place);
    Settings().Settings_X = 12;
    p::SimulateMinimize(p::kMainWindow);
    ASSERT_TRUE(p::IsWindowMinimized(p::kMainWindow));
    MenuCommand(kMenuSaveGeometry);
    const std::string saved = ReadBytes("Quarnel.ini");
    // The stored main block must stay first, byte for byte, followed directly by the Settings
    // window's X of 12.
    EXPECT_TRUE(saved.starts_with(main_place + "Settings_X = 12\r\n")) << saved;
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].text, "Fenstergröße wurde gespeichert");
    EXPECT_EQ(dialogs.requests[0].icon, p::MessageIcon::Information);
}

// Both flags start off. Each click flips the flag, the menu check mark and the status text, so two
// clicks bring everything back.
TEST_F(EventLoopTest, ToggleItemsFlipFlagsTwiceBackToStart) {
    StartWith("");
    struct Toggle {
        int id;
        // Points into App(), so the live flag is read after each command.
        const bool* flag;
        const char* on;
        const char* off;
    } toggles[] = {
        {kMenuMinimizeToTray, &App().MinimizeToTray, " Minimieren in den Systray eingeschaltet",
         " Minimieren in den Systray ausgeschaltet"},
        {kMenuShowHidden, &App().ShowHiddenRecords,
         " Zeige auch versteckte Datensätze eingeschaltet",
         " Zeige auch versteckte Datensätze ausgeschaltet"},
    };
    for (const auto& toggle : toggles) {
        MenuCommand(toggle.id);
        EXPECT_TRUE(*toggle.flag);
        EXPECT_TRUE(p::IsMenuItemChecked(p::kMainWindow, toggle.id));
        EXPECT_EQ(p::StatusText(p::kMainWindow, 2), toggle.on);
        MenuCommand(toggle.id);
        EXPECT_FALSE(*toggle.flag);
        EXPECT_FALSE(p::IsMenuItemChecked(p::kMainWindow, toggle.id));
        EXPECT_EQ(p::StatusText(p::kMainWindow, 2), toggle.off);
    }
}

// A 1 ms pass with nothing queued still returns true: a timeout is not a quit. PumpEvents then
// removes the posted quit without dispatching it, leaving QuitRequested at 0 and the queue empty.
TEST_F(EventLoopTest, TimeoutCompletesThePassAndPumpedEventsAreNotDispatched) {
    StartWith("AskBeforeQuit = 0\r\n");
    EXPECT_TRUE(RunEventLoopPass(1));
    p::PostEvent({EventKind::Menu, p::kMainWindow, kMenuQuit, 0, 0});
    PumpEvents(2);
    EXPECT_EQ(App().QuitRequested, 0);
    EXPECT_EQ(p::TakeEvent().kind, EventKind::None);
}

// After a resize to 700 wide, the status bar keeps three parts and the third follows the new
// width: 700 - 18 = 682.
TEST_F(EventLoopTest, ResizeLaysTheStatusPartsOutAgain) {
    StartWith("");
    p::SimulateResize(p::kMainWindow, 700, 300);
    for (int i = 0; i < 5; ++i) {
        RunEventLoopPass(50);
    }
    const auto parts = p::StatusParts(p::kMainWindow);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[2], 700 - 18);
}

// The about window is modal: opening it disables the main window, and its close button and its
// close box both enable it again. The toggle shows Quarnel_changelog.txt and relabels itself; a
// second opening starts again on the first label.
TEST_F(EventLoopTest, AboutItemOpensTheAboutWindowWhoseButtonsAndCloseBoxWork) {
    StartWith("");
    WriteBytes("Quarnel_changelog.txt", "Neu\n");
    MenuCommand(kMenuAbout);
    ASSERT_TRUE(p::IsWindowVisible(p::kAboutWindow));
    EXPECT_FALSE(p::IsWindowEnabled(p::kMainWindow));
    p::SimulateClick(kAboutToggleButton);
    RunEventLoopPass(1000);
    EXPECT_EQ(p::ControlText(kAboutToggleButton), "Zeige Credits");
    EXPECT_EQ(p::ControlText(kAboutText), "Neu\n");
    p::SimulateClick(kAboutCloseButton);
    RunEventLoopPass(1000);
    EXPECT_FALSE(p::IsWindowOpen(p::kAboutWindow));
    EXPECT_TRUE(p::IsWindowEnabled(p::kMainWindow));

    MenuCommand(kMenuAbout);
    EXPECT_EQ(p::ControlText(kAboutToggleButton), "Zeige Änderungslog");
    EXPECT_FALSE(p::IsWindowEnabled(p::kMainWindow));
    p::SimulateCloseBox(p::kAboutWindow);
    RunEventLoopPass(1000);
    EXPECT_FALSE(p::IsWindowOpen(p::kAboutWindow));
    EXPECT_TRUE(p::IsWindowEnabled(p::kMainWindow));
}

// The main close box with the settings window open and its database name edited asks the quit
// question either way. It closes the settings window, and DBName stays QuarnelTest, so the edit is
// dropped whether or not the program quits.
TEST_F(EventLoopTest, ClosingTheMainWindowClosesTheSettingsWindowWithoutApplying) {
    for (const p::Answer answer : {p::Answer::No, p::Answer::Yes}) {
        StartWith("");
        MenuCommand(kMenuSettings);
        ASSERT_TRUE(p::IsWindowVisible(p::kSettingsWindow));
        p::SetControlText(kSettingsDbName, "Anders");
        dialogs.Answer(answer);
        p::DrainEvents();
        p::SimulateCloseBox(p::kMainWindow);
        // No keeps the loop running (true); Yes ends it (false).
        EXPECT_EQ(RunEventLoopPass(1000), answer == p::Answer::No);
        EXPECT_TRUE(dialogs.Saw(kQuitQuestion));
        EXPECT_FALSE(p::IsWindowOpen(p::kSettingsWindow));
        EXPECT_EQ(Settings().DBName, "QuarnelTest");
        Stop();
    }
}

// F1 with focus in a settings control asks for the help page. With no help file present, ShowHelp
// reports that, and the settings window stays open.
TEST_F(EventLoopTest, F1InTheSettingsWindowAsksForItsHelpPage) {
    StartWith("");
    MenuCommand(kMenuSettings);
    p::ActivateWindow(p::kSettingsWindow);
    p::SetFocus(kSettingsDbName);
    p::DrainEvents();
    p::SimulateKeyStroke(p::kSettingsWindow, p::kKeyF1);
    // Passes with timeout 0 handle whatever is queued without waiting.
    for (int i = 0; i < 5; ++i) {
        RunEventLoopPass(0);
    }
    // No help file in the working folder: ShowHelp says so.
    EXPECT_TRUE(dialogs.Saw("Die Hilfedatei Quarnel.chm kannn nicht gefunden werden!"));
    EXPECT_TRUE(p::IsWindowOpen(p::kSettingsWindow));
}

}  // namespace
}  // namespace quarnel::testing
