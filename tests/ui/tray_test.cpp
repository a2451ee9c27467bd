#include "ui/tray.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "app/event_loop.h"
#include "app/stored_query.h"
#include "config/settings.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "db/database_connection.h"
#include "platform/os.h"
#include "platform/toolkit.h"
#include "support/desktop.h"
#include "support/program.h"
#include "ui/connection_state.h"

namespace quarnel::testing {
namespace {

namespace p = platform;
using p::EventKind;

// 31 characters, the longest a data source name may have here: the tool
// tip is then cut right after the "ü" of "für", a character of two bytes.
constexpr const char* kLongSource = "Lagerbestand-Hauptdatenbank-Sud";
constexpr const char* kCutToolTip =
    "Quarnel (Lagerbestand-Hauptdatenbank-Sud) - Rechte Maustaste fü";
constexpr const char* kFailedToolTip =
    "Abfrage fehlgeschlagen! Quarnel (Lagerbestand-Hauptdatenbank-Su";
// The screen position of the middle of the program's icon in the host's
// panel, as "x y", or empty when it was not embedded there.
std::string TrayIconPosition() {
    if (Shell("xwininfo -root -tree >tree.txt") != 0) {
        return "";
    }
    const std::string tree = ReadBytes("tree.txt");
    // The icon's window is the one named by the program alone.
    const std::size_t line = tree.find("\"Quarnel\": (\"quarnel\" \"Quarnel\")");
    if (line == std::string::npos) {
        return "";
    }
    const std::string text = tree.substr(line, tree.find('\n', line) - line);
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    const std::size_t size = text.find(")  ") + 3;
    if (std::sscanf(text.c_str() + size, "%dx%d%*d%*d %d%d", &width, &height, &x, &y) != 4) {
        return "";
    }
    return std::to_string(x + width / 2) + " " + std::to_string(y + height / 2);
}

class TrayTest : public ProgramTest {
protected:
    void Begin(const std::vector<std::string>& args) {
        MakeSqliteSource(kLongSource, "lager.db",
                         "CREATE TABLE lager (nr INTEGER, teil TEXT);"
                         "INSERT INTO lager VALUES (1, 'Schraube'), (2, 'Mutter');");
        WriteBytes("Quarnel.ini", SettingsText(kLongSource, {0}, "AskBeforeQuit = 0\r\n"));
        ASSERT_EQ(Start(args), StartOutcome::Run);
        SetQueryTexts(0, "nr", "teil", "lager", "1 = 0");
        ASSERT_TRUE(Connected());
    }
    // Starts minimized to the tray, on a desktop with a notification area:
    // true in the child process that runs the test there; false in the
    // process that started it, and where the start failed.
    bool BeginOnDesktop() {
        if (!OnDesktop()) {
            RunOnDesktop(true);
            return false;
        }
        Begin({"-M"});
        if (HasFatalFailure()) {
            return false;
        }
        if (!WaitForTray()) {
            ADD_FAILURE() << "no notification area came up";
            return false;
        }
        return true;
    }
    // The notification area is found once its host has taken the display.
    static bool WaitForTray() {
        return Eventually([] {
            p::WaitEvent(20);
            return p::TrayAvailable();
        });
    }
    // Runs passes of the loop until `done` holds.
    static bool InTray() { return App().InTray == 1; }
    // The state the window manager gives the main window: "Normal",
    // "Iconic", or "" once it has let the hidden window go.
    static std::string ManagedState() {
        const std::string id = std::to_string(p::NativeWindow(p::kMainWindow));
        for (const char* state : {"Normal", "Iconic"}) {
            if (Shell("xprop -id " + id + " WM_STATE | grep -q 'window state: " + state + "'") ==
                0) {
                return state;
            }
        }
        return "";
    }
    // Minimized by the window manager, as by its title-bar button. Each
    // step waits until the window manager has done its part, so that none
    // of its reports comes in after the next step.
    static void Minimize() {
        const std::string id = std::to_string(p::NativeWindow(p::kMainWindow));
        ASSERT_EQ(Shell("xdotool windowminimize " + id), 0);
        ASSERT_TRUE(Eventually([] { return ManagedState() == "Iconic"; }));
    }
    static void ReachTheTray() {
        ASSERT_TRUE(PassUntil(InTray));
        ASSERT_TRUE(Eventually([] { return ManagedState().empty(); }));
    }
    // Out of the tray and shown again by the window manager, whose reports
    // on the window's earlier states have all come in by then.
    static bool BackOnScreen() {
        return App().InTray == 0 && p::IsWindowExposed(p::kMainWindow) &&
               !p::IsWindowMinimized(p::kMainWindow);
    }
    static void Passes(int count) {
        for (int pass = 0; pass < count; ++pass) {
            RunEventLoopPass(20);
        }
    }
    static void ExpectInTray() {
        EXPECT_FALSE(p::IsWindowVisible(p::kMainWindow));
        EXPECT_EQ(App().InTray, 1);
        EXPECT_TRUE(p::IsTrayIconShown());
        EXPECT_EQ(p::TrayIconImage(), kImageTrayIdle);
    }
};

TEST_F(TrayTest, WithoutANotificationAreaTheWindowStaysOnTheTaskBar) {
    Begin({"-M"});
    ASSERT_FALSE(p::TrayAvailable());
    Passes(3);
    EXPECT_TRUE(p::IsWindowMinimized(p::kMainWindow));
    EXPECT_TRUE(p::IsWindowVisible(p::kMainWindow));
    EXPECT_EQ(App().InTray, 0);
    EXPECT_FALSE(p::IsTrayIconShown());
}

TEST_F(TrayTest, StartInTheTrayAndComeBackThroughItsMenu) {
    if (!BeginOnDesktop()) {
        return;
    }
    ReachTheTray();
    ExpectInTray();
    EXPECT_EQ(p::TrayToolTip(), kCutToolTip);

    // The icon sits in the host's panel once the host has taken it in: a
    // real right click on it opens the menu, and a click on its
    // "Hauptfenster" restores the window.
    std::string at;
    ASSERT_TRUE(PassUntil([&at] {
        at = TrayIconPosition();
        return !at.empty();
    })) << "the icon is not in the notification area";
    // A left click does nothing.
    ASSERT_EQ(Shell("xdotool mousemove " + at + " click 1"), 0);
    Passes(5);
    EXPECT_EQ(p::MenuItemSpot(p::kMainWindow, kTrayMainWindow).window, 0u);
    ExpectInTray();
    ASSERT_EQ(Shell("xdotool mousemove " + at + " click 3"), 0);
    ASSERT_TRUE(
        PassUntil([] { return p::MenuItemSpot(p::kMainWindow, kTrayMainWindow).window != 0; }));
    ASSERT_TRUE(ClickAt(p::MenuItemSpot(p::kMainWindow, kTrayMainWindow)));
    ASSERT_TRUE(PassUntil(BackOnScreen));
    EXPECT_TRUE(p::IsWindowVisible(p::kMainWindow));
    EXPECT_FALSE(p::IsWindowMinimized(p::kMainWindow));
    EXPECT_FALSE(p::IsTrayIconShown());

    // Minimized again, it goes back; with the toggle off it stays minimized.
    Minimize();
    ReachTheTray();
    ExpectInTray();
    MenuCommand(kTrayMainWindow);
    ASSERT_TRUE(PassUntil(BackOnScreen));
    MenuCommand(kMenuMinimizeToTray);
    Minimize();
    Passes(3);
    EXPECT_TRUE(p::IsWindowVisible(p::kMainWindow));
    EXPECT_FALSE(p::IsTrayIconShown());
}

// "Verlauf" in the icon's menu opens the history window; the main window
// stays in the tray.
TEST_F(TrayTest, HistoryOpensFromTheTrayMenu) {
    if (!OnDesktop()) {
        RunOnDesktop(true);
        return;
    }
    Begin({"-M"});
    ASSERT_TRUE(WaitForTray());
    ReachTheTray();
    std::string at;
    ASSERT_TRUE(PassUntil([&at] {
        at = TrayIconPosition();
        return !at.empty();
    })) << "the icon is not in the notification area";
    ASSERT_EQ(Shell("xdotool mousemove " + at + " click 3"), 0);
    ASSERT_TRUE(
        PassUntil([] { return p::MenuItemSpot(p::kMainWindow, kMenuHistory).window != 0; }));
    ASSERT_TRUE(ClickAt(p::MenuItemSpot(p::kMainWindow, kMenuHistory)));
    ASSERT_TRUE(PassUntil([] { return p::IsWindowExposed(p::kHistoryWindow); }));
    EXPECT_EQ(p::WindowTitle(p::kHistoryWindow), "Verlauf");
    EXPECT_EQ(p::ControlText(kHistoryQuerySelector), "Nr. 1: Abfrage 0");
    ExpectInTray();
}

TEST_F(TrayTest, IconIsBusyWhileARunWritesAndTheToolTipKeepsAFailure) {
    if (!BeginOnDesktop()) {
        return;
    }
    ASSERT_TRUE(PassUntil(InTray));
    ExpectInTray();

    // The picture as it stands when the run's message box comes up.
    int image_at_box = -1;
    p::SetDialogHandler([&image_at_box](const p::DialogRequest&) {
        image_at_box = p::TrayIconImage();
        return p::DialogAnswer{};
    });
    MenuCommand(kTrayQueryFirst);  // no rows: the box comes before the idle picture
    EXPECT_EQ(image_at_box, kImageTrayBusy);
    EXPECT_EQ(p::TrayIconImage(), kImageTrayIdle);
    Settings().queries[0].Wherestring = "nr = 2";
    WriteBytes("Quarnel-Property.txt", "[2]\r\nDeleted = 1\r\n");
    MenuCommand(kTrayQueryFirst);  // rows, all hidden: idle once they were written
    EXPECT_EQ(image_at_box, kImageTrayIdle);

    // An automatic run that fails shows no box, but the tool tip says so
    // until a run gets through.
    image_at_box = -1;
    ToggleConnection();
    SetAutomaticMode(1);
    RunStoredQuery(0, true);
    EXPECT_EQ(image_at_box, -1);
    EXPECT_EQ(p::TrayToolTip(), kFailedToolTip);
    ToggleConnection();
    Settings().queries[0].Fromstring = "fehlt";
    RunStoredQuery(0, true);
    EXPECT_EQ(p::TrayToolTip(), kFailedToolTip);
    Settings().queries[0].Fromstring = "lager";
    RunStoredQuery(0, true);
    EXPECT_EQ(p::TrayToolTip(), kCutToolTip);
    EXPECT_EQ(p::TrayIconImage(), kImageTrayIdle);
}

}  // namespace
}  // namespace quarnel::testing
