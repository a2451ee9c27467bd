// The main window's menu bar under the pointer: menus opened and items
// chosen by real clicks on a desktop of the test's own.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/event_loop.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "core/status_line.h"
#include "db/database_connection.h"
#include "platform/toolkit.h"
#include "support/desktop.h"
#include "support/program.h"

namespace quarnel::testing {
namespace {

namespace p = platform;

constexpr const char* kManualTitle = "Quarnel [manueller Modus]";
constexpr const char* kTickedTitle = "Keine aktiven Abfragen vorhanden! - Quarnel [Automatikmodus]";

class MenuBarTest : public ProgramTest {
protected:
    // The program connected, its main window on the screen. No query is
    // active, so a tick only sets the title and no run writes the status.
    void Launch(const std::vector<std::string>& args) {
        WriteBytes("Quarnel.ini", SettingsText("QuarnelTest", {}, "AskBeforeQuit = 0\r\n"));
        ASSERT_EQ(Start(args), StartOutcome::Run);
        ASSERT_TRUE(Connected());
        ASSERT_TRUE(PassUntil([] { return p::IsWindowExposed(p::kMainWindow); }));
    }
    static bool PassUntil(const std::function<bool()>& done) {
        return Eventually([&done] {
            RunEventLoopPass(20);
            return done();
        });
    }
    // A click on the menu's title and one on the item, as a user chooses it.
    static void Choose(const std::string& menu, int id) {
        ASSERT_TRUE(ClickAt(p::MenuTitleSpot(p::kMainWindow, menu))) << menu;
        ASSERT_TRUE(PassUntil([id] { return p::MenuItemSpot(p::kMainWindow, id).window != 0; }))
            << menu << " did not open";
        ASSERT_TRUE(ClickAt(p::MenuItemSpot(p::kMainWindow, id)));
        // The menu closes as it reports the choice, so the pass that finds
        // it closed has handled the choice; a second report would be
        // handled by the pass after it.
        ASSERT_TRUE(PassUntil([] { return p::OpenMenuTitle(p::kMainWindow).empty(); }));
        RunEventLoopPass(0);
    }
    static std::string Status() { return p::StatusText(p::kMainWindow, kStatusMessage); }
    static std::string Title() { return p::WindowTitle(p::kMainWindow); }
    static bool Checked(int id) { return p::IsMenuItemChecked(p::kMainWindow, id); }
};

// Each click switches once: the check mark, the status text and the state
// behind the item agree after every click.
TEST_F(MenuBarTest, EachCheckItemSwitchesOncePerClick) {
    if (!OnDesktop()) {
        RunOnDesktop();
        return;
    }
    Launch({});
    EXPECT_EQ(Title(), kManualTitle);

    struct Item {
        const char* menu;
        int id;
        const char* first;  // status text after the first click
        const char* second;
        bool state_after_first;
        std::function<bool()> state;
    };
    const Item items[] = {
        {"Verbindung", kMenuAutomatic, " Automatischer Modus eingeschaltet",
         " Automatischer Modus ausgeschaltet", true, [] { return App().AutomaticMode == 1; }},
        {"Verbindung", kMenuConnection, " Keine Datenbankverbindung!", " Zur Datenbank verbunden",
         false, [] { return Connected(); }},
        {"Einstellungen", kMenuMinimizeToTray, " Minimieren in den Systray eingeschaltet",
         " Minimieren in den Systray ausgeschaltet", true,
         [] { return App().MinimizeToTray == 1; }},
        {"Einstellungen", kMenuShowHidden, " Zeige auch versteckte Datensätze eingeschaltet",
         " Zeige auch versteckte Datensätze ausgeschaltet", true,
         [] { return App().ShowHiddenRecords == 1; }},
    };
    for (const Item& item : items) {
        SCOPED_TRACE(item.first);
        Choose(item.menu, item.id);
        EXPECT_EQ(Status(), item.first);
        EXPECT_EQ(Checked(item.id), item.state_after_first);
        EXPECT_EQ(item.state(), item.state_after_first);
        if (item.id == kMenuAutomatic) {
            EXPECT_TRUE(PassUntil([] { return Title() == kTickedTitle; })) << Title();
        }
        Choose(item.menu, item.id);
        EXPECT_EQ(Status(), item.second);
        EXPECT_EQ(Checked(item.id), !item.state_after_first);
        EXPECT_EQ(item.state(), !item.state_after_first);
    }
    EXPECT_EQ(Title(), kManualTitle);
}

TEST_F(MenuBarTest, StartedInTheAutomaticModeOneClickSwitchesItOff) {
    if (!OnDesktop()) {
        RunOnDesktop();
        return;
    }
    Launch({"-A"});
    ASSERT_TRUE(Checked(kMenuAutomatic));
    ASSERT_TRUE(PassUntil([] { return Title() == kTickedTitle; })) << Title();

    Choose("Verbindung", kMenuAutomatic);
    EXPECT_EQ(Status(), " Automatischer Modus ausgeschaltet");
    EXPECT_FALSE(Checked(kMenuAutomatic));
    EXPECT_EQ(App().AutomaticMode, 0);
    EXPECT_EQ(Title(), kManualTitle);
}

}  // namespace
}  // namespace quarnel::testing
