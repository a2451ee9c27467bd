/*
 * Checks the main window while it is built and used without being shown by a person. It covers the
 * title, tooltips, menus and images, the query selector fed from the active query slots, the run
 * and stop buttons following the query field, the resizing rules, the tray menu, the screen
 * reader's view, and keyboard focus. Each test first resets the program state, changes settings
 * such as which query slots are active, and only then calls CreateMainWindow, because the window
 * reads those settings as it is built. The toolkit is released after every test.
 */
#include <string>
#include <vector>

#include "config/settings.h"
#include "core/app_state.h"
#include "platform/toolkit.h"
#include "support/program.h"
#include "support/workspace.h"
#include "ui/main_window.h"
#include "ui/main_window_images.h"
#include "ui/settings_window.h"
#include "ui/tray.h"

namespace quarnel::testing {
namespace {

namespace p = platform;

class MainWindowTest : public Workspace {
protected:
    void SetUp() override {
        Workspace::SetUp();
        EnsureToolkit();
        // The main window is built with these sizes: BuildsControlsMenusAndImages expects it to be
        // 400 by 250.
        ResetProgramState(400, 250);
    }
    void TearDown() override {
        p::ReleaseToolkit();
        Workspace::TearDown();
    }
    // Slots are counted from 0, while their descriptions are counted from 1. UpdateNoActiveQueries
    // runs after the flags change, so the count of active queries matches them.
    void Activate(const std::vector<int>& slots) {
        for (int slot : slots) {
            Settings().queries[slot].QueryActive = 1;
            Settings().queries[slot].Description = "Abfrage " + std::to_string(slot + 1);
        }
        UpdateNoActiveQueries();
    }
    std::vector<std::string> SelectorItems() {
        std::vector<std::string> items;
        for (int i = 0; i < p::ItemCount(kQuerySelector); ++i) {
            items.push_back(p::ItemText(kQuerySelector, i));
        }
        return items;
    }
};

TEST_F(MainWindowTest, BuildsControlsMenusAndImages) {
    CreateMainWindow();
    EXPECT_EQ(p::WindowTitle(p::kMainWindow), "Quarnel [manueller Modus]");
    // Building the window does not show it.
    EXPECT_FALSE(p::IsWindowVisible(p::kMainWindow));
    const p::Rect geometry = p::WindowGeometry(p::kMainWindow);
    EXPECT_EQ(geometry.width, 400);
    EXPECT_EQ(geometry.height, 250);

    const std::pair<int, const char*> tips[] = {
        {kRunSelectedButton, "Führt die ausgewählte Abfrage sofort aus"},
        {kQuerySelector,
         "Die hier ausgewählte Abfrage kann manuell ausgeführt oder in das untere Abfrage-Feld "
         "kopiert werden"},
        {kCopyQueryButton, "Kopiert die ausgewählte Abfrage in das untere Abfrage-Feld"},
        {kStopButton, "Stoppt eine laufende Abfrage bzw. die Anzeige der Ergebnismenge"},
        {kRunFieldButton, "Führt die Abfrage im unteren Abfrage-Feld aus (F8)"},
    };
    for (const auto& [id, tip] : tips) {
        EXPECT_EQ(p::ToolTip(id), tip) << id;
    }
    EXPECT_FALSE(p::IsControlEnabled(kStopButton));
    EXPECT_TRUE(p::IsControlEnabled(kRunFieldButton));
    // Before any result arrives, the list has a single column of width 0.
    EXPECT_EQ(p::ListColumnCount(kResultList), 1);
    EXPECT_EQ(p::ListColumnWidth(kResultList, 0), 0);

    EXPECT_EQ(p::MenuTitles(p::kMainWindow),
              (std::vector<std::string>{"Programm", "Verbindung", "Einstellungen", "Über"}));
    const std::pair<int, const char*> items[] = {
        {kMenuHistory, "Verlauf"},
        {kMenuQuit, "Beenden"},
        {kMenuAutomatic, "Automatikmodus"},
        {kMenuConnection, "Aktiv"},
        {kMenuSettings, "Programmeinstellungen"},
        {kMenuSaveGeometry, "Fensterposition && Größen speichern"},
        {kMenuMinimizeToTray, "Minimiere als Traysymbol"},
        {kMenuShowHidden, "Zeige auch versteckte Datensätze"},
        {kMenuAbout, "Über Quarnel"},
    };
    for (const auto& [id, caption] : items) {
        EXPECT_EQ(p::MenuItemCaption(p::kMainWindow, id), caption);
        // Every listed menu item starts unchecked.
        EXPECT_FALSE(p::IsMenuItemChecked(p::kMainWindow, id));
    }
    // This loop relies on the image ids from kImageTrayIdle to kImageMenuQuit forming an unbroken
    // range.
    for (int image = kImageTrayIdle; image <= kImageMenuQuit; ++image) {
        EXPECT_TRUE(p::ImageLoaded(image)) << image;
    }
}

TEST_F(MainWindowTest, SelectorListsActiveQueriesAndFollowsTheSelection) {
    Activate({0, 2});
    CreateMainWindow();
    // Entries show the 1-based slot number padded to three digits: slot 0 becomes "001" and slot 2
    // becomes "003". Inactive slots get no entry.
    EXPECT_EQ(SelectorItems(), (std::vector<std::string>{"001: Abfrage 1", "003: Abfrage 3"}));
    EXPECT_TRUE(p::IsControlEnabled(kQuerySelector));
    EXPECT_EQ(p::ControlState(kQuerySelector), 0);

    p::SetControlState(kQuerySelector, 1);
    // With -1, the query comes from the selector's current entry: entry 1 maps to slot 2.
    SelectQuery(-1);
    EXPECT_EQ(App().SelectedQuery, 2);

    SelectQuery(0);
    EXPECT_EQ(p::ControlState(kQuerySelector), 0);
    EXPECT_EQ(App().SelectedQuery, 0);
    // Selecting an inactive slot leaves the selector on -1, yet that slot still becomes
    // SelectedQuery.
    SelectQuery(1);  // not active: no entry
    EXPECT_EQ(p::ControlState(kQuerySelector), -1);
    EXPECT_EQ(App().SelectedQuery, 1);
}

TEST_F(MainWindowTest, RefreshKeepsTheSelectedQueryOrFallsBackToTheFirst) {
    Activate({1, 4, 9});
    SetSelectedQuery(4);
    CreateMainWindow();
    // The selection made before the window existed is shown once it is built; slot 9 appears as
    // "010".
    EXPECT_EQ(p::ItemText(kQuerySelector, p::ControlState(kQuerySelector)), "005: Abfrage 5");
    EXPECT_EQ(p::ItemText(kQuerySelector, 2), "010: Abfrage 10");

    // Slot 4 is switched off, so on refresh the selection falls back to entry 0, which is slot 1.
    Settings().queries[4].QueryActive = 0;
    RefreshQuerySelector();
    EXPECT_EQ(p::ControlState(kQuerySelector), 0);
    EXPECT_EQ(App().SelectedQuery, 1);

    for (auto& query : Settings().queries) {
        query.QueryActive = 0;
    }
    UpdateNoActiveQueries();
    RefreshQuerySelector();
    EXPECT_EQ(p::ItemCount(kQuerySelector), 0);
    // With no active query left, the selector is emptied and disabled.
    EXPECT_FALSE(p::IsControlEnabled(kQuerySelector));
}

TEST_F(MainWindowTest, BlankQueryFieldDisablesRunAndStop) {
    CreateMainWindow();
    const std::pair<const char*, bool> cases[] = {
        {"", false}, {"   ", false}, {"\r\n\t ", false}, {" select 1 ", true}};
    for (const auto& [text, enabled] : cases) {
        // Stop is switched on before each case, so the check shows the update switching it off for
        // blank text.
        p::SetControlEnabled(kStopButton, true);
        p::SetControlText(kQueryField, text);
        UpdateQueryFieldButtons();
        EXPECT_EQ(p::IsControlEnabled(kRunFieldButton), enabled) << '"' << text << '"';
        EXPECT_EQ(p::IsControlEnabled(kStopButton), enabled) << '"' << text << '"';
    }
}

TEST_F(MainWindowTest, ResizingFollowsTheEdgeRulesAndTheMinimum) {
    CreateMainWindow();
    p::SetWindowGeometry(p::kMainWindow, {0, 0, 305, 180});
    p::DrainEvents();
    std::vector<p::Rect> before;
    const int ids[] = {kToolFrame,  kRunSelectedButton, kQuerySelector, kCopyQueryButton,
                       kStopButton, kRunFieldButton,    kMainSplitter};
    for (int id : ids) {
        before.push_back(p::ControlGeometry(id));
    }
    // The window grows by 200 in width and 100 in height. The tool frame and the splitter stretch
    // with it, the stop and run-field buttons move with the right edge, and the other controls
    // stay where they were.
    p::SimulateResize(p::kMainWindow, 505, 280);
    p::DrainEvents();
    for (int i = 0; i < 7; ++i) {
        const p::Rect now = p::ControlGeometry(ids[i]);
        const p::Rect& was = before[i];
        switch (ids[i]) {
            case kToolFrame:
                EXPECT_EQ(now.width, was.width + 200);
                EXPECT_EQ(now.x, was.x);
                break;
            case kStopButton:
            case kRunFieldButton:
                EXPECT_EQ(now.x, was.x + 200) << ids[i];
                EXPECT_EQ(now.width, was.width);
                break;
            case kMainSplitter:
                EXPECT_EQ(now.width, was.width + 200);
                EXPECT_EQ(now.height, was.height + 100);
                EXPECT_EQ(now.y, was.y);
                break;
            default:
                EXPECT_EQ(now.x, was.x) << ids[i];
                EXPECT_EQ(now.width, was.width) << ids[i];
        }
    }
    // After the resize the run-field button sits at x 470 and the stop button at 440, 30 apart,
    // both tied to the right edge.
    EXPECT_EQ(p::ControlGeometry(kRunFieldButton).x + 27, 505 - 8);
    EXPECT_EQ(p::ControlGeometry(kStopButton).x + 27, 505 - 38);

    p::SimulateResize(p::kMainWindow, 100, 40);
    p::DrainEvents();
    const p::Rect small = p::WindowGeometry(p::kMainWindow);
    // The requested 100 by 40 is not taken: the window stays at least 305 by 75.
    EXPECT_GE(small.width, 305);
    EXPECT_GE(small.height, 75);
}

TEST_F(MainWindowTest, TrayMenuListsActiveQueries) {
    Activate({0, 3});
    CreateMainWindow();
    const auto entries = p::MenuEntries(TrayMenuHandle());
    // Of the seven tray entries, 0, 1, 2, 4 and 6 are checked here. Entry 4 holds the submenu of
    // active queries.
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries[0].id, kTrayMainWindow);
    EXPECT_EQ(entries[0].caption, "Hauptfenster");
    EXPECT_EQ(entries[0].image, kImageMenuWindow);
    EXPECT_EQ(entries[1].id, kMenuSettings);
    EXPECT_EQ(entries[1].caption, "Einstellungen");
    EXPECT_EQ(entries[2].id, kMenuHistory);
    EXPECT_EQ(entries[2].caption, "Verlauf");
    EXPECT_EQ(entries[4].caption, "Sofort abfragen");
    EXPECT_EQ(entries[6].id, kTrayQuit);
    EXPECT_EQ(entries[6].image, kImageMenuQuit);
    const auto queries = p::MenuEntries(entries[4].submenu);
    ASSERT_EQ(queries.size(), 2u);
    // Tray entries count slots from 1: slot 3 is shown as "Nr. 4", and the first entry takes
    // kTrayQueryFirst.
    EXPECT_EQ(queries[0].caption, "Nr. 1: Abfrage 1");
    EXPECT_EQ(queries[0].id, kTrayQueryFirst);
    EXPECT_EQ(queries[1].caption, "Nr. 4: Abfrage 4");
    EXPECT_EQ(queries[1].image, kImageMenuQuery);
}

TEST_F(MainWindowTest, ScreenReaderReadsNamesAndRolesInScreenOrder) {
    CreateMainWindow();
    p::SetStatusText(p::kMainWindow, 0, "QuarnelDemo", p::Align::Left);
    p::ShowWindow(p::kMainWindow, p::ShowState::Normal);
    p::DrainEvents();
    const std::pair<int, const char*> lamps[] = {{kImageLampOff, "Nicht verbunden"},
                                                 {kImageLampConnected, "Verbunden"},
                                                 {kImageLampBusy, "Beschäftigt"}};
    // The tree is read again for each lamp image, which checks that the status image is named
    // after the connection state it shows.
    for (const auto& [image, state] : lamps) {
        p::SetStatusIcon(p::kMainWindow, 0, image);
        std::vector<std::pair<std::string, std::string>> read;
        for (const p::AccessibleNode& node : p::AccessibleTree(p::kMainWindow)) {
            // Filler, grip and panel nodes are left out, so only what a screen reader announces is
            // compared, in screen order.
            if (node.role != "filler" && node.role != "grip" && node.role != "panel") {
                read.emplace_back(node.role, node.name);
            }
        }
        const std::vector<std::pair<std::string, std::string>> expected = {
            {"frame", "Quarnel [manueller Modus]"},
            {"menu bar", ""},
            {"menu item", "Programm"},
            {"menu item", "Verbindung"},
            {"menu item", "Einstellungen"},
            {"menu item", "Über"},
            {"push button", "Ausgewählte Abfrage ausführen"},
            {"combo box", "Abfrage-Auswahl"},
            {"push button", "Abfrage ins Abfrage-Feld kopieren"},
            {"push button", "Abfrage stoppen"},
            {"push button", "Abfrage-Feld ausführen (F8)"},
            {"split pane", "Trenner zwischen Abfrage-Feld und Ergebnisliste"},
            {"text", "Abfrage-Feld"},
            {"tree", "Ergebnisliste"},
            {"status bar", ""},
            {"label", "QuarnelDemo"},
            {"image", state},
            {"label", ""},
            {"label", ""},
        };
        EXPECT_EQ(read, expected);
    }
}

TEST_F(MainWindowTest, KeyboardReachesMenusAndWalksTheControlsInScreenOrder) {
    // Slot 0 is activated so the selector is enabled and can take the focus in the Tab walk below.
    Activate({0});  // an empty selector is disabled and takes no focus
    CreateMainWindow();
    p::ShowWindow(p::kMainWindow, p::ShowState::Normal);
    p::ActivateWindow(p::kMainWindow);
    p::DrainEvents();
    p::SetFocus(kRunSelectedButton);
    p::SimulateKeyStroke(p::kMainWindow, p::kKeyF10);
    EXPECT_EQ(p::OpenMenuTitle(p::kMainWindow), "Programm");
    p::SimulateKeyStroke(p::kMainWindow, p::kKeyEscape);
    p::SimulateKeyStroke(p::kMainWindow, p::kKeyEscape);
    const std::pair<int, const char*> mnemonics[] = {
        {'P', "Programm"}, {'V', "Verbindung"}, {'E', "Einstellungen"}, {'B', "Über"}};
    for (const auto& [key, title] : mnemonics) {
        p::SetFocus(kRunSelectedButton);
        p::SimulateKeyStroke(p::kMainWindow, key, p::kModifierAlt);
        EXPECT_EQ(p::OpenMenuTitle(p::kMainWindow), title);
        p::SimulateKeyStroke(p::kMainWindow, p::kKeyEscape);
        // After two Escapes no menu is open any more.
        p::SimulateKeyStroke(p::kMainWindow, p::kKeyEscape);
        EXPECT_EQ(p::OpenMenuTitle(p::kMainWindow), "");
    }

    // The stop button takes the focus only while a query runs.
    p::SetControlEnabled(kStopButton, true);
    p::SetFocus(kRunSelectedButton);
    std::vector<int> walked = {p::FocusedControl(p::kMainWindow)};
    // Five Tabs reach the query field. The sixth is typed into the field as text, so the focus
    // stays there.
    for (int i = 0; i < 6; ++i) {
        p::SimulateKeyStroke(p::kMainWindow, p::kKeyTab);
        walked.push_back(p::FocusedControl(p::kMainWindow));
    }
    // Tab is typed into the query field; Ctrl+Tab leaves it.
    EXPECT_EQ(walked, (std::vector<int>{kRunSelectedButton, kQuerySelector, kCopyQueryButton,
                                        kStopButton, kRunFieldButton, kQueryField, kQueryField}));
    EXPECT_EQ(p::ControlText(kQueryField), "\t");
    // Ctrl+Tab leaves the field for the result list, and Tab from the list wraps around to the
    // first button.
    p::SimulateKeyStroke(p::kMainWindow, p::kKeyTab, p::kModifierCtrl);
    EXPECT_EQ(p::FocusedControl(p::kMainWindow), kResultList);
    p::SimulateKeyStroke(p::kMainWindow, p::kKeyTab);
    EXPECT_EQ(p::FocusedControl(p::kMainWindow), kRunSelectedButton);
    p::SetFocus(kQueryField);
    // Ctrl+Shift+Tab leaves the query field backwards, landing on the run-field button.
    p::SimulateKeyStroke(p::kMainWindow, p::kKeyTab, p::kModifierCtrl | p::kModifierShift);
    EXPECT_EQ(p::FocusedControl(p::kMainWindow), kRunFieldButton);
}

}  // namespace
}  // namespace quarnel::testing
