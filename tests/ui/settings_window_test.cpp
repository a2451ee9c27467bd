/*
 * Drives the settings window through the program's event loop. It covers layout and resizing,
 * filling controls from the settings, taking edits over, switching query slots, the query context
 * menu, the ways of leaving, reconnecting on changed access data and the plug-in list. Each test
 * starts the program on an ini file with query slots 0 and 2 active and the window place from
 * kGui. stored_ keeps the file's bytes, so a test can prove nothing was written. Query fields live
 * in a working copy until Benutzen or Speichern, while other values are in force as soon as they
 * are taken over.
 */
#include "ui/settings_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/event_loop.h"
#include "config/key_value_file.h"
#include "config/settings.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "db/database_connection.h"
#include "platform/toolkit.h"
#include "plugins/plugin_host.h"
#include "support/program.h"
#include "ui/main_window.h"
#include "ui/tray.h"

namespace quarnel::testing {
namespace {

namespace fs = std::filesystem;
namespace p = platform;
using p::EventKind;
using Texts = std::vector<std::string>;

// The GUI group gives the window's stored place and size, 50, 60 and 460 by 360, which opening
// must restore. Its lines end in CR LF, as the ini file's do.
constexpr const char* kGui =
    "[GUI]\r\nSettings_X = 50\r\nSettings_Y = 60\r\nSettings_Width = 460\r\n"
    "Settings_Height = 360\r\n";
// Stored with CR LF; the multi-line Where field shows it with bare line feeds.
constexpr const char* kWhere = "id > 1\r\nAND ort = 'Köln'";

class SettingsWindowTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        // The shown slot lives as long as the process, as a program start.
        SetShownSlot(0);
        // The file is written before Start, so the program reads it as on a normal start. The
        // owner-only permissions let the save test check that they survive a rewrite.
        WriteBytes("Quarnel.ini", SettingsText("QuarnelTest", {0, 2}) + kGui);
        fs::permissions("Quarnel.ini", fs::perms::owner_read | fs::perms::owner_write);
        ASSERT_EQ(Start(), StartOutcome::Run);
        // Set after Start and not in the file, so the Where text exists only in memory, and any
        // write of it would make the file differ from stored_.
        Settings().queries[0].Wherestring = kWhere;
        dialogs.requests.clear();
        // Boxes from the start are dropped, and the file's bytes are kept so later checks can
        // prove nothing was written.
        stored_ = ReadBytes("Quarnel.ini");
    }
    // Runs passes of the loop until what the toolkit queued is handled.
    static void Settle() {
        for (int i = 0; i < 10; ++i) {
            RunEventLoopPass(0);
        }
    }
    static void Click(int id) {
        // Pending events are dropped first, so only the click and what it causes get handled.
        p::DrainEvents();
        p::SimulateClick(id);
        Settle();
    }
    void Open() { MenuCommand(kMenuSettings); }
    bool Send(const p::Event& event) { return Pass(event); }
    // A choice in the slot selector's list.
    bool ChooseSlot(int slot) {
        // The state sets the chosen index. A gadget event without the text-edited flag is what a
        // list choice sends, unlike typing into the selector's field.
        p::SetControlState(kSettingsSlotSelector, slot);
        return Pass({EventKind::Gadget, p::kSettingsWindow, kSettingsSlotSelector, 0, 0});
    }
    static Texts Items(int id) {
        Texts items;
        for (int i = 0; i < p::ItemCount(id); ++i) {
            items.push_back(p::ItemText(id, i));
        }
        return items;
    }
    static std::string Text(int id) { return p::ControlText(id); }

    std::string stored_;
};

// Turns a rectangle into x, y, width and height, so geometry compares as one value and a failure
// prints all four.
std::vector<int> Place(const p::Rect& r) {
    return {r.x, r.y, r.width, r.height};
}

TEST_F(SettingsWindowTest, ControlsSitAtTheirPlacesAndFollowTheEdges) {
    Open();
    ASSERT_TRUE(p::IsWindowVisible(p::kSettingsWindow));
    EXPECT_EQ(p::WindowTitle(p::kSettingsWindow), "Einstellungen");
    // Opening restores the place stored in the GUI group.
    EXPECT_EQ(Place(p::WindowGeometry(p::kSettingsWindow)), (std::vector<int>{50, 60, 460, 360}));
    EXPECT_EQ((Texts{p::TabTitle(kSettingsPages, 0), p::TabTitle(kSettingsPages, 1),
                     p::TabTitle(kSettingsPages, 2)}),
              (Texts{"Datenbank", "Abfragen", "Programmeinstellungen"}));

    // Design places (inside their page) and the places 100 wider and 50 higher.
    struct Placed {
        int id;
        p::Rect design;
        p::Rect grown;
    };
    // Growing by 100 and 50 changes these places as follows. The pages and the frame widen by 100.
    // The buttons move down 50, and the close button also moves right 100. Stretching fields widen
    // by 100, and Where also grows 50 taller, so Message and Interval below it move down 50. The
    // step buttons at the right edge move right 100, and the rest keep their places.
    const Placed placed[] = {
        {kSettingsPages, {10, 5, 425, 305}, {10, 5, 525, 355}},
        {kSettingsSaveButton, {10, 315, 80, 25}, {10, 365, 80, 25}},
        {kSettingsApplyButton, {100, 315, 80, 25}, {100, 365, 80, 25}},
        {kSettingsCloseButton, {355, 315, 80, 25}, {455, 365, 80, 25}},
        {kSettingsDbPassword, {283, 58, 75, 20}, {283, 58, 75, 20}},
        {kSettingsRowLimit, {98, 118, 60, 20}, {98, 118, 60, 20}},
        {kSettingsSlotFrame, {8, 3, 405, 50}, {8, 3, 505, 50}},
        {kSettingsQueryActive, {18, 23, 95, 15}, {18, 23, 95, 15}},
        {kSettingsPreviousSlot, {213, 18, 20, 20}, {313, 18, 20, 20}},
        {kSettingsNextSlot, {238, 18, 20, 20}, {338, 18, 20, 20}},
        {kSettingsKeyColumn, {68, 73, 80, 20}, {68, 73, 80, 20}},
        {kSettingsOtherColumns, {153, 73, 250, 20}, {153, 73, 350, 20}},
        {kSettingsFrom, {68, 98, 335, 20}, {68, 98, 435, 20}},
        {kSettingsWhere, {68, 123, 335, 90}, {68, 123, 435, 140}},
        {kSettingsMessage, {68, 218, 335, 20}, {68, 268, 435, 20}},
        {kSettingsInterval, {68, 243, 45, 20}, {68, 293, 45, 20}},
        {kSettingsAutoColumnWidth, {18, 148, 385, 20}, {18, 148, 385, 20}},
        {kSettingsUsePluginOption, {208, 213, 200, 15}, {208, 213, 200, 15}},
        {kSettingsPluginHelp, {378, 238, 25, 25}, {378, 238, 25, 25}},
    };
    for (const bool grown : {false, true}) {
        // 440 by 345 is the design size, and the grown size adds 100 and 50.
        p::SimulateResize(p::kSettingsWindow, grown ? 540 : 440, grown ? 395 : 345);
        for (const Placed& c : placed) {
            EXPECT_EQ(Place(p::ControlGeometry(c.id)), Place(grown ? c.grown : c.design))
                << c.id << (grown ? " grown" : "");
        }
        // The drop-down's height is its own; it moves with the right edge.
        const p::Rect selector = p::ControlGeometry(kSettingsSlotSelector);
        EXPECT_EQ(selector.x, grown ? 368 : 268);
        EXPECT_EQ(selector.width, 135);
    }
    // A resize below the minimum is held at 440 by 345.
    p::SimulateResize(p::kSettingsWindow, 100, 50);
    const p::Rect smallest = p::WindowGeometry(p::kSettingsWindow);
    EXPECT_EQ(smallest.width, 440);
    EXPECT_EQ(smallest.height, 345);
}

TEST_F(SettingsWindowTest, FillShowsTheSettingsAndTheShownSlot) {
    // These values are set before opening, so they appear only if the window is filled from the
    // settings when it opens.
    ProgramSettings& s = Settings();
    s.DBPassword = "geheim";
    s.AskBeforeQuit = 0;
    s.AutoColumnWidth = 1;
    s.queries[2].Messagestring = "Zwei\r\nZeilen";
    SetShownSlot(2);
    Open();
    EXPECT_EQ(Text(kSettingsDbName), "QuarnelTest");
    EXPECT_EQ(Text(kSettingsDbPassword), "geheim");
    EXPECT_EQ(Text(kSettingsRowLimit), "100");
    // There is one entry per query slot: active slots show their description, and inactive slots
    // an empty entry.
    EXPECT_EQ(Items(kSettingsSlotSelector),
              (Texts{"Abfrage 0", "", "Abfrage 2", "", "", "", "", "", "", ""}));
    EXPECT_EQ(Text(kSettingsSlotSelector), "Abfrage 2");
    // The frame counts slots from one, so slot 2 shows as "Abfrage: 3".
    EXPECT_EQ(Text(kSettingsSlotFrame), "Abfrage: 3");
    EXPECT_EQ(p::ControlState(kSettingsQueryActive), 1);
    EXPECT_EQ(Text(kSettingsInterval), "1");
    // The CR LF stored in the message text is shown as a single line feed.
    EXPECT_EQ(Text(kSettingsMessage), "Zwei\nZeilen");
    EXPECT_EQ(p::ControlState(kSettingsAskBeforeQuit), 0);
    EXPECT_EQ(p::ControlState(kSettingsAutoColumnWidth), 1);
    EXPECT_EQ(p::ControlState(kSettingsCopyKeyOption), 1);
    // With the copy-key option chosen, the plug-in list is disabled.
    EXPECT_FALSE(p::IsControlEnabled(kSettingsPluginList));

    // The line breaks come back as they were stored.
    TakeOverSettingsWindow();
    // Query fields reach the settings only through the working copy, so both steps are needed
    // before Messagestring can be read back.
    CommitWorkingCopy();
    EXPECT_EQ(s.queries[2].Messagestring, "Zwei\r\nZeilen");
}

TEST_F(SettingsWindowTest, RowLimitIsClampedAndNonDigitsReadAsZero) {
    // Typed limits are clamped to the range 1 to 100000. Text that is not a number reads as 0 and
    // is then raised to 1.
    const std::pair<const char*, int> cases[] = {
        {"0", 1}, {"-5", 1}, {"abc", 1}, {"250000", 100000}, {"100000", 100000}, {"42", 42},
    };
    Open();
    for (const auto& [typed, limit] : cases) {
        p::SetControlText(kSettingsRowLimit, typed);
        TakeOverSettingsWindow();
        // The row limit is in the settings right after TakeOverSettingsWindow, without a commit.
        EXPECT_EQ(Settings().MaxNumRows, limit) << typed;
    }
    p::SetControlText(kSettingsInterval, "zehn");
    TakeOverSettingsWindow();
    // The interval is a query field, so it reaches the settings only with the commit; "zehn" reads
    // as 0.
    CommitWorkingCopy();
    EXPECT_EQ(Settings().queries[0].Minutes, 0);
}

TEST_F(SettingsWindowTest, SwitchingSlotsEitherWayKeepsWhatWasTyped) {
    Open();
    // A choice in the list takes the edits over, as the step buttons do.
    p::SetControlText(kSettingsWhere, "behalten");
    p::SetControlText(kSettingsDbName, "Behalten");
    // Slot 1 is inactive and empty, so its Where field is empty, and the frame shows the one-based
    // number 2.
    ChooseSlot(1);
    EXPECT_EQ(Text(kSettingsSlotFrame), "Abfrage: 2");
    EXPECT_EQ(Text(kSettingsWhere), "");
    EXPECT_EQ(Settings().DBName, "Behalten");  // in force at once
    ChooseSlot(0);
    // The Where text typed for slot 0 was kept in the working copy and comes back.
    EXPECT_EQ(Text(kSettingsWhere), "behalten");
    EXPECT_EQ(Text(kSettingsDbName), "Behalten");
    // A list choice does not rename the entry.
    EXPECT_EQ(p::ItemText(kSettingsSlotSelector, 0), "Abfrage 0");
    p::SetControlText(kSettingsWhere, kWhere);
    p::SetControlText(kSettingsDbName, "QuarnelTest");

    // A typed description renames the entry; the step buttons take it over.
    p::SetFocus(kSettingsSlotSelector);
    p::DrainEvents();
    // A key typed into the selector's field sends a text-edited event, which renames the shown
    // slot's entry; here that gives "Abfrage 0x".
    p::SimulateKeyPress(kSettingsSlotSelector, 'X');
    Settle();
    EXPECT_EQ(p::ItemText(kSettingsSlotSelector, 0), "Abfrage 0x");
    p::SetControlText(kSettingsWhere, "neu\nzweite Zeile");
    p::SetControlText(kSettingsDbName, "Neu");
    Click(kSettingsNextSlot);
    EXPECT_EQ(ShownSlot(), 1);
    EXPECT_EQ(Settings().DBName, "Neu");  // in force at once
    Click(kSettingsPreviousSlot);
    Click(kSettingsPreviousSlot);
    EXPECT_EQ(ShownSlot(), QuerySlotCount - 1);  // from the first to the last
    Click(kSettingsNextSlot);
    EXPECT_EQ(ShownSlot(), 0);
    // Edits taken over at each step survive the round through slot 1, slot 0, the last slot and
    // back to slot 0.
    EXPECT_EQ(Text(kSettingsWhere), "neu\nzweite Zeile");
    EXPECT_EQ(Text(kSettingsSlotSelector), "Abfrage 0x");

    // "B&eenden" drops the query edits and writes nothing; the other values
    // taken over stay in force.
    Click(kSettingsCloseButton);
    EXPECT_FALSE(SettingsWindowOpen());
    // Where and the description revert to what they were before the window opened. DBName stays
    // "Neu", yet the file still names the old source.
    EXPECT_EQ(Settings().queries[0].Wherestring, kWhere);
    EXPECT_EQ(Settings().queries[0].Description, "Abfrage 0");
    EXPECT_EQ(Settings().DBName, "Neu");
    EXPECT_NE(ReadBytes("Quarnel.ini").find("DBName = QuarnelTest\r\n"), std::string::npos);
    Open();
    // Reopening fills the window from the settings, so the dropped Where text is gone and the new
    // name shows.
    EXPECT_EQ(Text(kSettingsWhere), "id > 1\nAND ort = 'Köln'");
    EXPECT_EQ(Text(kSettingsDbName), "Neu");
}

TEST_F(SettingsWindowTest, QueryMenuCopiesFromOtherActiveSlotsAndClearsTheShownOne) {
    // Slot 2, active since SetUp, gets values to copy.
    Settings().queries[2].Fromstring = "kunden";
    Settings().queries[2].Minutes = 5;
    struct Case {
        int shown;
        std::vector<std::pair<int, std::string>> copies;
    };
    // Copy entries list every active slot other than the shown one, captioned with its one-based
    // number and description. With slot 1 shown they offer slots 0 and 2; with slot 0 shown, only
    // slot 2.
    const Case cases[] = {
        {1, {{300, "Nr. 1: Abfrage 0"}, {302, "Nr. 3: Abfrage 2"}}},
        {0, {{302, "Nr. 3: Abfrage 2"}}},
    };
    for (const Case& c : cases) {
        SetShownSlot(c.shown);
        Open();
        // Not on the other pages.
        Send({EventKind::RightButton, p::kSettingsWindow, 0, 0, 0});
        EXPECT_EQ(SettingsQueryMenuHandle(), -1);
        p::SetControlState(kSettingsPages, kSettingsQueriesPage);
        Send({EventKind::RightButton, p::kSettingsWindow, 0, 0, 0});
        const std::vector<p::MenuEntry> entries = p::MenuEntries(SettingsQueryMenuHandle());
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_EQ(entries[0].caption, "Kopiere die folgende Abfrage hierher");
        // Entry 1 is a separator, reported with id -1.
        EXPECT_EQ(entries[1].id, -1);
        EXPECT_EQ(entries[2].id, kMenuClearSlot);
        EXPECT_EQ(entries[2].caption, "Abfrage Nr. " + std::to_string(c.shown + 1) + " löschen");
        EXPECT_EQ(entries[2].image, kImageMenuQuit);
        std::vector<std::pair<int, std::string>> copies;
        for (const p::MenuEntry& entry : p::MenuEntries(entries[0].submenu)) {
            copies.emplace_back(entry.id, entry.caption);
            EXPECT_EQ(entry.image, kImageMenuQuery);
        }
        EXPECT_EQ(copies, c.copies);
        // Closing the window releases the menu, and the handle reads -1 again.
        CloseSettingsWindow();
        EXPECT_EQ(SettingsQueryMenuHandle(), -1);
    }

    // Slot 3 into slot 2: everything but the description.
    SetShownSlot(1);
    Open();
    // The slot is renamed before copying, so the test can see that the description is not copied
    // over.
    p::SetControlText(kSettingsSlotSelector, "Zwei");
    RenameShownSlot();
    p::SetControlState(kSettingsPages, kSettingsQueriesPage);
    Send({EventKind::RightButton, p::kSettingsWindow, 0, 0, 0});
    // This is the copy entry for the third slot. Its active flag, From text and interval land in
    // the shown slot's controls.
    p::SimulateMenuChoice(p::kSettingsWindow, kSettingsCopyFirst + 2);
    Settle();
    EXPECT_EQ(p::ControlState(kSettingsQueryActive), 1);
    EXPECT_EQ(Text(kSettingsFrom), "kunden");
    EXPECT_EQ(Text(kSettingsInterval), "5");
    EXPECT_EQ(Text(kSettingsSlotSelector), "Zwei");

    Send({EventKind::RightButton, p::kSettingsWindow, 0, 0, 0});
    // Clearing empties every field of the shown slot, including its description and its selector
    // entry.
    p::SimulateMenuChoice(p::kSettingsWindow, kMenuClearSlot);
    Settle();
    EXPECT_EQ(p::ControlState(kSettingsQueryActive), 0);
    EXPECT_EQ(Text(kSettingsFrom), "");
    EXPECT_EQ(Text(kSettingsInterval), "");
    EXPECT_EQ(Text(kSettingsSlotSelector), "");
    EXPECT_EQ(p::ItemText(kSettingsSlotSelector, 1), "");

    // Copied, then cleared: applied, slot 2 is an empty inactive query.
    Settings().queries[1].Fromstring = "alt";
    Click(kSettingsApplyButton);
    const QueryDefinition& two = Settings().queries[1];
    EXPECT_EQ(two.Fromstring, "");
    EXPECT_EQ(two.Description, "");
    EXPECT_EQ(two.QueryActive, 0);
    EXPECT_EQ(two.Minutes, 0);
    // The slot copied from stays as it was.
    EXPECT_EQ(Settings().queries[2].Fromstring, "kunden");
}

TEST_F(SettingsWindowTest, BenutzenAppliesWithoutWritingAndRestartsTheCountdowns) {
    // Slot 2 is selected in the main window, so applying must move the selection when slot 2 goes
    // inactive.
    SelectQuery(2);
    // A running countdown, which applying must restart.
    Settings().queries[0].SecondsLeft = 5;
    // The tray's query submenu before applying, kept to compare its size afterwards.
    const std::vector<p::MenuEntry> tray_before =
        p::MenuEntries(p::MenuEntries(TrayMenuHandle())[4].submenu);
    SetShownSlot(2);
    Open();
    p::SetControlState(kSettingsQueryActive, 0);
    p::SetControlText(kSettingsDbUser, "neu");
    Click(kSettingsApplyButton);

    EXPECT_FALSE(SettingsWindowOpen());
    EXPECT_EQ(Settings().DBUser, "neu");
    EXPECT_EQ(Settings().queries[2].QueryActive, 0);
    // Slot 0's countdown is restarted and reads 60 instead of 5.
    EXPECT_EQ(Settings().queries[0].SecondsLeft, 60);
    // Only active slots are listed, and the selection falls back to slot 0.
    EXPECT_EQ(Items(kQuerySelector), Texts{"001: Abfrage 0"});
    EXPECT_EQ(App().SelectedQuery, 0);
    // Benutzen writes nothing: the file still equals its bytes from SetUp.
    EXPECT_EQ(ReadBytes("Quarnel.ini"), stored_);
    // The tray menu keeps its queries until the next save.
    EXPECT_EQ(p::MenuEntries(p::MenuEntries(TrayMenuHandle())[4].submenu).size(),
              tray_before.size());
}

// Changed access data are tried at once and the user is told how it went;
// the same data keep the connection that is open.
TEST_F(SettingsWindowTest, ChangedAccessDataReconnectAndSayWhetherItWorked) {
    ASSERT_TRUE(Connected());
    // A temporary table lives as long as the connection that made it.
    const auto mark = [] {
        // IF NOT EXISTS lets mark run again on a connection that still holds the table.
        ASSERT_TRUE(ExecuteQuery("CREATE TEMP TABLE IF NOT EXISTS marke (a INTEGER)"));
        CloseQueryResult();
    };
    // True only while the table is still there, that is, when the connection was not replaced.
    const auto marked = [] {
        const bool there = ExecuteQuery("SELECT a FROM marke");
        CloseQueryResult();
        return there;
    };
    constexpr const char* kPassword = "Geheim-4711";
    struct Case {
        const char* name;
        int field;
        const char* value;
        int button;
        bool reconnects;
    };
    // The cases run in order. A changed user reconnects, and entering the same user again does
    // not, even with Speichern. A new password reconnects.
    const Case cases[] = {
        {"nothing changed", kSettingsDbUser, "", kSettingsApplyButton, false},
        {"user", kSettingsDbUser, "pruefer", kSettingsApplyButton, true},
        {"same user again", kSettingsDbUser, "pruefer", kSettingsSaveButton, false},
        {"password", kSettingsDbPassword, kPassword, kSettingsSaveButton, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mark();
        Open();
        p::SetControlText(c.field, c.value);
        Click(c.button);
        EXPECT_FALSE(SettingsWindowOpen());
        EXPECT_TRUE(Connected());
        // A reconnect drops the temporary table, so the mark is found exactly when no reconnect
        // took place.
        EXPECT_EQ(marked(), !c.reconnects);
        EXPECT_EQ(p::StatusText(p::kMainWindow, 2), " Zur Datenbank verbunden");
        EXPECT_EQ(p::StatusIcon(p::kMainWindow, 0), kImageLampConnected);
        EXPECT_EQ(dialogs.Texts(), Texts{});
    }

    // A source that cannot be reached: the box of a failed connect with the
    // driver's reason behind it, and the program stays disconnected.
    Open();
    p::SetControlText(kSettingsDbName, "NoSuchSource");
    Click(kSettingsApplyButton);
    EXPECT_FALSE(Connected());
    ASSERT_EQ(dialogs.Texts(),
              Texts{"Die Datenbankverbindung kann nicht geöffnet werden: NoSuchSource"});
    EXPECT_EQ(dialogs.requests[0].icon, p::MessageIcon::Error);
    EXPECT_NE(dialogs.requests[0].detail.find("Data source name not found"), std::string::npos)
        << dialogs.requests[0].detail;
    // Field 0 shows the source name padded with spaces.
    EXPECT_EQ(p::StatusText(p::kMainWindow, 0), "NoSuchSource     ");
    EXPECT_EQ(p::StatusText(p::kMainWindow, 2), " Keine Datenbankverbindung!");
    EXPECT_EQ(p::StatusIcon(p::kMainWindow, 0), kImageLampOff);
    EXPECT_FALSE(p::IsMenuItemChecked(p::kMainWindow, kMenuConnection));
    // The password is in no text the program showed.
    for (int field = 0; field < 3; ++field) {
        EXPECT_EQ(p::StatusText(p::kMainWindow, field).find(kPassword), std::string::npos);
    }
    EXPECT_EQ(dialogs.requests[0].detail.find(kPassword), std::string::npos);
}

// A file without the key shows the box checked; a click and "Speichern"
// store the choice in the program group.
TEST_F(SettingsWindowTest, DesktopNotificationBoxBesideTheQuitQuestion) {
    Open();
    // Page index 2 is the program settings page.
    p::SetControlState(kSettingsPages, 2);
    // The notification box sits to the right of the quit question on the same row, and both are
    // fully visible with captions that fit.
    EXPECT_EQ(Place(p::ControlGeometry(kSettingsDesktopNotification)),
              (std::vector<int>{243, 58, 160, 20}));
    EXPECT_EQ(Place(p::ControlGeometry(kSettingsAskBeforeQuit)),
              (std::vector<int>{18, 58, 225, 20}));
    for (const int id : {kSettingsDesktopNotification, kSettingsAskBeforeQuit}) {
        EXPECT_TRUE(p::IsControlVisible(id)) << id;
        EXPECT_TRUE(p::CaptionFits(id)) << id;
    }
    EXPECT_EQ(Text(kSettingsDesktopNotification), "Desktop-Benachrichtigung");
    // The ini file from SetUp has no notification key, so the box opens checked.
    EXPECT_EQ(p::ControlState(kSettingsDesktopNotification), 1);

    // A click flips the box at once, without settling, and leaves the quit question alone.
    p::SimulateClick(kSettingsDesktopNotification);
    EXPECT_EQ(p::ControlState(kSettingsDesktopNotification), 0);
    EXPECT_EQ(p::ControlState(kSettingsAskBeforeQuit), 1);
    Click(kSettingsSaveButton);
    EXPECT_EQ(Settings().DesktopNotification, 0);
    EXPECT_EQ(Settings().AskBeforeQuit, 1);
    // The value is read back from the file itself, in the Programsettings group, with a default
    // that would show up if the key were missing.
    OpenKeyValueFile("Quarnel.ini");
    SelectGroup("Programsettings");
    EXPECT_EQ(ReadValue("DesktopNotification", "<missing>"), "0");
    CloseKeyValueFile();
}

TEST_F(SettingsWindowTest, SpeichernWritesThePrivateFileAndKeepsTheCountdowns) {
    // Unlike Benutzen, Speichern leaves running countdowns as they are.
    Settings().queries[0].SecondsLeft = 17;
    SetShownSlot(2);
    Open();
    p::SetControlState(kSettingsQueryActive, 0);
    p::SetControlText(kSettingsDbPassword, "geheim");
    Click(kSettingsSaveButton);
    EXPECT_FALSE(SettingsWindowOpen());
    const std::string saved = ReadBytes("Quarnel.ini");
    // The inactive slot's group is written with its description kept and QueryActive set to 0.
    EXPECT_NE(saved.find("[Selection2]\r\nDescription = Abfrage 2\r\nQueryActive = 0\r\n"),
              std::string::npos)
        << saved;
    // The password typed into the window does not end up in the file.
    EXPECT_EQ(saved.find("geheim"), std::string::npos);
    // Rewriting keeps the owner-only permissions set in SetUp.
    EXPECT_EQ(fs::status("Quarnel.ini").permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Settings().queries[0].SecondsLeft, 17);
    // Speichern rebuilds the tray's query submenu, which now holds only slot 0.
    EXPECT_EQ(p::MenuEntries(p::MenuEntries(TrayMenuHandle())[4].submenu).size(), 1u);

    // With no query left active the main selector is empty and disabled.
    SetShownSlot(0);
    Open();
    p::SetControlState(kSettingsQueryActive, 0);
    Click(kSettingsSaveButton);
    EXPECT_EQ(p::ItemCount(kQuerySelector), 0);
    EXPECT_FALSE(p::IsControlEnabled(kQuerySelector));
    // The app state records that no query is active.
    EXPECT_EQ(App().NoActiveQueries, 1);
    EXPECT_TRUE(p::MenuEntries(p::MenuEntries(TrayMenuHandle())[4].submenu).empty());
    EXPECT_TRUE(dialogs.requests.empty());
}

TEST_F(SettingsWindowTest, SpeichernThatCannotWriteSaysSoKeepsTheValuesAndTheWindow) {
    // A directory in the file's place makes writing fail.
    fs::remove("Quarnel.ini");
    fs::create_directory("Quarnel.ini");
    SetShownSlot(2);
    Open();
    p::SetControlState(kSettingsQueryActive, 0);
    p::SetControlText(kSettingsDbName, "Neu");
    Click(kSettingsSaveButton);
    // A single error box names the file, and the window stays open with the typed name.
    EXPECT_EQ(dialogs.Texts(), Texts{"Die Datei 'Quarnel.ini' kann nicht geschrieben werden!"});
    EXPECT_EQ(dialogs.requests[0].icon, p::MessageIcon::Error);
    EXPECT_TRUE(SettingsWindowOpen());
    EXPECT_EQ(Text(kSettingsDbName), "Neu");
    // The values are applied even though the write failed: DBName and the inactive slot are in
    // force, and the main selector already lists only slot 0.
    EXPECT_EQ(Settings().DBName, "Neu");
    EXPECT_EQ(Settings().queries[2].QueryActive, 0);
    EXPECT_EQ(Items(kQuerySelector), Texts{"001: Abfrage 0"});

    // Once the file can be written, saving again succeeds.
    fs::remove("Quarnel.ini");
    // The window's edits are still there, so the second Speichern writes them.
    Click(kSettingsSaveButton);
    EXPECT_FALSE(SettingsWindowOpen());
    EXPECT_NE(ReadBytes("Quarnel.ini").find("DBName = Neu\r\n"), std::string::npos);
}

// A file a newer program version wrote keeps its groups, keys and comments,
// and the file as it was is kept beside it.
TEST_F(SettingsWindowTest, SpeichernKeepsWhatANewerVersionWroteAndBacksItUp) {
    // The program is stopped, so the file can be replaced and read by a fresh start.
    Stop();
    std::string newer = "; Version 3\r\n" + SettingsText("QuarnelTest", {0}) +
                        "[Zukunft]\r\n; blau ist neu\r\nFarbe = blau\r\n";
    // Raising the version to 3 marks the file as written by a newer version; 15 is the length of
    // the replaced text.
    newer.replace(newer.find("Ini-Version = 2"), 15, "Ini-Version = 3");
    WriteBytes("Quarnel.ini", newer);
    ASSERT_EQ(Start(), StartOutcome::Run);
    dialogs.requests.clear();
    Open();
    p::SetControlText(kSettingsDbName, "Neu");
    Click(kSettingsSaveButton);
    EXPECT_FALSE(SettingsWindowOpen());
    // The backup holds the file exactly as it was before saving.
    EXPECT_EQ(ReadBytes("Quarnel_ini.bak"), newer);
    const std::string saved = ReadBytes("Quarnel.ini");
    // The leading comment is kept, the version group is written back as 2, and the new source name
    // is saved.
    EXPECT_TRUE(
        saved.starts_with("; Version 3\r\n[Ini-Version]\r\nIni-Version = 2\r\n"
                          "[Database]\r\nDBName = Neu\r\n"))
        << saved;
    // The unknown group keeps its key and its comment line.
    EXPECT_NE(saved.find("[Zukunft]\r\n; blau ist neu\r\nFarbe = blau\r\n"), std::string::npos)
        << saved;
    // No word on the backup; only the new source, which does not exist, says so.
    EXPECT_EQ(dialogs.Texts(), Texts{"Die Datenbankverbindung kann nicht geöffnet werden: Neu"});
}

// Where the file of another version cannot be backed up, it is not written.
TEST_F(SettingsWindowTest, SpeichernWithoutABackupWarnsAndWritesNothing) {
    Stop();
    std::string newer = SettingsText("QuarnelTest", {0});
    newer.replace(newer.find("Ini-Version = 2"), 15, "Ini-Version = 3");
    WriteBytes("Quarnel.ini", newer);
    ASSERT_EQ(Start(), StartOutcome::Run);
    dialogs.requests.clear();
    Open();
    p::SetControlText(kSettingsDbName, "Neu");
    {
        // The working folder is write-protected for the length of the block, so the backup cannot
        // be made. Where the folder cannot be protected, the test is skipped.
        WriteProtected sealed(".");
        if (!sealed.Sealed()) {
            GTEST_SKIP() << "the folder cannot be sealed here";
        }
        Click(kSettingsSaveButton);
    }
    // A warning box names the backup and says the file is not saved. The window stays open, and
    // the file keeps its bytes.
    EXPECT_EQ(dialogs.Texts(), Texts{"Die Sicherungskopie 'Quarnel_ini.bak' kann nicht angelegt "
                                     "werden!\nDie Datei 'Quarnel.ini' wird deshalb nicht "
                                     "gespeichert."});
    EXPECT_EQ(dialogs.requests[0].icon, p::MessageIcon::Warning);
    EXPECT_TRUE(SettingsWindowOpen());
    EXPECT_EQ(ReadBytes("Quarnel.ini"), newer);
}

TEST_F(SettingsWindowTest, ReopeningReplacesTheWindowWithoutStoringItsPlace) {
    Open();
    // A new place, which reopening must not store.
    p::SetWindowGeometry(p::kSettingsWindow, {200, 210, 500, 400});
    p::SetControlText(kSettingsDbName, "Neu");
    p::SetControlText(kSettingsWhere, "verloren");
    Click(kSettingsNextSlot);  // takes over
    // Stepping back shows slot 0 with its taken-over Where text.
    Click(kSettingsPreviousSlot);
    ASSERT_EQ(Text(kSettingsWhere), "verloren");

    // The tray menu's "Einstellungen" sends the same command.
    p::ShowPopupMenu(TrayMenuHandle(), p::kMainWindow);
    p::SimulateMenuChoice(p::kMainWindow, kMenuSettings);
    Settle();
    ASSERT_TRUE(SettingsWindowOpen());
    // The replacement window opens at the stored place, 50, 60 and 460 by 360, and Settings_X
    // still holds 50.
    EXPECT_EQ(Place(p::WindowGeometry(p::kSettingsWindow)), (std::vector<int>{50, 60, 460, 360}));
    // Reopening refills the window from the settings. The Where edit, never applied, is gone,
    // while DBName "Neu", taken over at the step, stays.
    EXPECT_EQ(Text(kSettingsWhere), "id > 1\nAND ort = 'Köln'");
    EXPECT_EQ(Text(kSettingsDbName), "Neu");
    EXPECT_EQ(Settings().Settings_X, 50);

    // Closing with the close box stores the window's place and size.
    p::SetWindowGeometry(p::kSettingsWindow, {70, 80, 480, 370});
    p::SimulateCloseBox(p::kSettingsWindow);
    Settle();
    EXPECT_FALSE(SettingsWindowOpen());
    // The close box does not apply the query edits.
    EXPECT_EQ(Settings().queries[0].Wherestring, kWhere);
    EXPECT_EQ((std::vector<int>{Settings().Settings_X, Settings().Settings_Y,
                                Settings().Settings_Width, Settings().Settings_Height}),
              (std::vector<int>{70, 80, 480, 370}));
}

TEST_F(SettingsWindowTest, EveryWayOfClosingClosesAndResumesTheAutomaticMode) {
    struct Case {
        const char* name;
        std::function<void()> close;
        bool writes;
    };
    // Brings the settings window to the front with focus in a text field, then sends the key with
    // Alt held. S, B and E are the marked letters of &Speichern, &Benutzen and B&eenden.
    const auto stroke = [](int key) {
        return [key] {
            p::ActivateWindow(p::kSettingsWindow);
            p::SetFocus(kSettingsDbName);
            p::DrainEvents();
            p::SimulateKeyStroke(p::kSettingsWindow, key, p::kModifierAlt);
        };
    };
    const Case cases[] = {
        {"Alt+S", stroke('S'), true},
        {"Alt+B", stroke('B'), false},
        {"Alt+E", stroke('E'), false},
        {"&Speichern", [] { p::SimulateClick(kSettingsSaveButton); }, true},
        {"&Benutzen", [] { p::SimulateClick(kSettingsApplyButton); }, false},
        {"B&eenden", [] { p::SimulateClick(kSettingsCloseButton); }, false},
        {"close box", [] { p::SimulateCloseBox(p::kSettingsWindow); }, false},
    };
    // Automatic mode is switched on once, before the cases.
    MenuCommand(kMenuAutomatic);
    for (const Case& c : cases) {
        // The file is removed before each case, so whether it exists afterwards shows whether that
        // way of closing wrote it.
        fs::remove("Quarnel.ini");
        Open();
        // While the settings window is open, automatic mode is held at 0.
        ASSERT_EQ(App().AutomaticMode, 0) << c.name;
        c.close();
        Settle();
        EXPECT_FALSE(SettingsWindowOpen()) << c.name;
        // Every way of closing sets it back to 1.
        EXPECT_EQ(App().AutomaticMode, 1) << c.name;
        EXPECT_EQ(fs::exists("Quarnel.ini"), c.writes) << c.name;
    }
}

TEST_F(SettingsWindowTest, EventsLeftForAClosedWindowChangeNothing) {
    Open();
    Click(kSettingsCloseButton);
    // These are gadget and menu events the window would act on while open: a slot step, a rename,
    // a list choice, copy, clear, apply and save.
    const p::Event late[] = {
        {EventKind::Gadget, p::kSettingsWindow, kSettingsNextSlot, 0, 0},
        {EventKind::Gadget, p::kSettingsWindow, kSettingsSlotSelector, p::kGadgetTextEdited, 0},
        {EventKind::Gadget, p::kSettingsWindow, kSettingsSlotSelector, 0, 0},
        {EventKind::Menu, p::kSettingsWindow, kSettingsCopyFirst + 2, 0, 0},
        {EventKind::Menu, p::kSettingsWindow, kMenuClearSlot, 0, 0},
        {EventKind::Menu, p::kSettingsWindow, kMenuSettingsApply, 0, 0},
        {EventKind::Menu, p::kSettingsWindow, kMenuSettingsSave, 0, 0},
    };
    for (const p::Event& event : late) {
        Send(event);
    }
    // None of them reaches the settings, the shown slot or the file.
    EXPECT_EQ(Settings().DBName, "QuarnelTest");
    EXPECT_EQ(Settings().queries[0].Wherestring, kWhere);
    EXPECT_EQ(Settings().queries[2].Description, "Abfrage 2");
    EXPECT_EQ(ShownSlot(), 0);
    EXPECT_EQ(ReadBytes("Quarnel.ini"), stored_);
}

TEST_F(SettingsWindowTest, PluginOptionsEnableTheListAndTheChoiceIsTakenOver) {
    fs::create_directory("Plugins");
    // The example plug-in is placed in the Plugins folder, where the list looks for libraries.
    fs::copy_file(QUARNEL_EXAMPLE_PLUGIN, "Plugins/beispiel.so");
    Settings().PluginFile = "beispiel.so";
    Open();
    // Not in use, but configurable.
    EXPECT_FALSE(p::IsControlEnabled(kSettingsPluginList));
    EXPECT_TRUE(p::IsControlEnabled(kSettingsConfigurePlugin));
    p::SetControlState(kSettingsPages, kSettingsProgramPage);
    // Choosing the copy-key option disables the configure button.
    Click(kSettingsCopyKeyOption);
    EXPECT_FALSE(p::IsControlEnabled(kSettingsConfigurePlugin));
    // Choosing the plug-in option enables both the list and the configure button.
    Click(kSettingsUsePluginOption);
    EXPECT_TRUE(p::IsControlEnabled(kSettingsPluginList));
    EXPECT_TRUE(p::IsControlEnabled(kSettingsConfigurePlugin));
    Click(kSettingsApplyButton);
    // Benutzen stores the plug-in option and keeps the chosen library.
    EXPECT_EQ(Settings().UsePlugin, 1);
    EXPECT_EQ(Settings().PluginFile, "beispiel.so");
}

// Loading a library runs its constructors; this one ends the process.
TEST_F(SettingsWindowTest, OpeningListsThePluginsWithoutRunningAny) {
    fs::create_directory("Plugins");
    fs::copy_file(QUARNEL_TEST_PLUGIN_ABORTING, "Plugins/abbruch.so");
    fs::copy_file(QUARNEL_EXAMPLE_PLUGIN, "Plugins/beispiel.so");
    fs::copy_file(QUARNEL_TEST_PLUGIN_DO_ACTION_ONLY, "Plugins/nur-aktion.so");
    Settings().UsePlugin = 0;
    // The chosen library is the one whose loading would end the process, so the test finishes only
    // if listing never loads it.
    Settings().PluginFile = "abbruch.so";
    Open();
    ASSERT_TRUE(p::IsWindowOpen(p::kSettingsWindow));
    // Entries are sorted by file name, and the chosen one is shown.
    EXPECT_EQ(Items(kSettingsPluginList), (Texts{"abbruch.so", "beispiel.so", "nur-aktion.so"}));
    EXPECT_EQ(Text(kSettingsPluginList), "abbruch.so");
    // It exports "Configuration": the button is offered without loading it.
    EXPECT_TRUE(p::IsControlEnabled(kSettingsConfigurePlugin));
    p::SetControlState(kSettingsPages, kSettingsProgramPage);
    Click(kSettingsUsePluginOption);
    EXPECT_TRUE(p::IsControlEnabled(kSettingsConfigurePlugin));
    // Chooses the third entry, and the gadget event reports the choice. nur-aktion.so offers no
    // configuration, so the button goes disabled.
    p::SetControlState(kSettingsPluginList, 2);
    Send({EventKind::Gadget, p::kSettingsWindow, kSettingsPluginList, 0, 0});
    EXPECT_FALSE(p::IsControlEnabled(kSettingsConfigurePlugin));
    // Showing another slot fills the window and scans the folder again.
    Click(kSettingsNextSlot);
    EXPECT_EQ(Text(kSettingsPluginList), "nur-aktion.so");
    // Applying takes the listed choice over as PluginFile.
    Click(kSettingsApplyButton);
    EXPECT_FALSE(p::IsWindowOpen(p::kSettingsWindow));
    EXPECT_EQ(Settings().PluginFile, "nur-aktion.so");
    // Neither log file exists, so no plug-in code ran.
    EXPECT_FALSE(fs::exists("test-plugin.log"));
    EXPECT_FALSE(fs::exists("example-plugin.log"));
}

// The plug-in list shows the chosen library, whatever its letter case; a
// choice that is not listed shows no entry, and an empty list its placeholder.
TEST_F(SettingsWindowTest, PluginListShowsTheChosenLibraryNoEntryOrThePlaceholder) {
    fs::create_directory("Plugins");
    fs::copy_file(QUARNEL_EXAMPLE_PLUGIN, "Plugins/a.so");
    fs::copy_file(QUARNEL_TEST_PLUGIN_DO_ACTION_ONLY, "Plugins/d.so");
    fs::copy_file(QUARNEL_TEST_PLUGIN_CONFIGURATION_ONLY, "Plugins/b.so");
    struct Case {
        const char* plugin_file;
        bool folder;
        Texts entries;
        int shown;
        bool configurable;
    };
    // Only a.so and d.so are listed; b.so is present but left out. "A.SO" matches a.so in any
    // letter case. b.so and weg.so, not being listed, show no entry: index -1 and empty text.
    // Without the folder, the placeholder stands at index 0. Only a.so, the configurable library,
    // enables the configure button.
    const Case cases[] = {
        {"A.SO", true, {"a.so", "d.so"}, 0, true},
        {"d.so", true, {"a.so", "d.so"}, 1, false},
        {"b.so", true, {"a.so", "d.so"}, -1, false},
        {"weg.so", true, {"a.so", "d.so"}, -1, false},
        {"a.so", false, {"Kein Plugin gefunden!"}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plugin_file);
        // The folder is removed in the last case only; any case after it would find no libraries.
        if (!c.folder) {
            fs::remove_all("Plugins");
        }
        Settings().PluginFile = c.plugin_file;
        Open();
        EXPECT_EQ(Items(kSettingsPluginList), c.entries);
        EXPECT_EQ(p::ControlState(kSettingsPluginList), c.shown);
        EXPECT_EQ(Text(kSettingsPluginList), c.shown < 0 ? "" : c.entries[c.shown]);
        EXPECT_EQ(p::IsControlEnabled(kSettingsConfigurePlugin), c.configurable);
        // Each case closes the window, so the next Open fills it afresh.
        Click(kSettingsCloseButton);
    }
    EXPECT_FALSE(fs::exists("example-plugin.log")) << "listing called an export";
    EXPECT_TRUE(dialogs.requests.empty());
}

TEST_F(SettingsWindowTest, ConfigureButtonCallsTheShownLibraryOrSaysWhyNot) {
    fs::create_directory("Plugins");
    fs::copy_file(QUARNEL_EXAMPLE_PLUGIN, "Plugins/a.so");
    Settings().UsePlugin = 1;
    Settings().PluginFile = "a.so";
    Open();
    // The button calls the shown library's Configuration export, which the example plug-in records
    // in its log.
    Click(kSettingsConfigurePlugin);
    EXPECT_EQ(ReadBytes("example-plugin.log"), "Configuration\n");
    EXPECT_TRUE(dialogs.requests.empty());

    // Removed after the list was filled.
    fs::remove("Plugins/a.so");
    Click(kSettingsConfigurePlugin);
    // The library can no longer be loaded: an error box names it, and the window stays open.
    EXPECT_EQ(dialogs.Texts(), Texts{"Das Plugin 'a.so' konnte nicht geöffnet werden!"});
    EXPECT_EQ(dialogs.requests[0].icon, p::MessageIcon::Error);
    EXPECT_TRUE(SettingsWindowOpen());
}

TEST_F(SettingsWindowTest, PluginHelpButtonShowsTheFixedText) {
    Open();
    p::SetControlState(kSettingsPages, kSettingsProgramPage);
    // The help button gives a single information box with the fixed help text and an Ok button.
    Click(kSettingsPluginHelp);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].text, kPluginHelpText);
    EXPECT_EQ(dialogs.requests[0].icon, p::MessageIcon::Information);
    EXPECT_EQ(dialogs.requests[0].buttons, p::MessageButtons::Ok);
}

}  // namespace
}  // namespace quarnel::testing
