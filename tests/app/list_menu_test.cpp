// The message list's context menu in the running program: snoozing a record,
// flipping its flags and marking records seen from the menu, kept by "OK"
// for the next runs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "app/event_loop.h"
#include "app/stored_query.h"
#include "config/settings.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "core/status_line.h"
#include "db/database_connection.h"
#include "platform/os.h"
#include "platform/toolkit.h"
#include "records/property_store.h"
#include "support/desktop.h"
#include "support/program.h"
#include "ui/message_window.h"
#include "ui/settings_window.h"

namespace quarnel::testing {
namespace {

namespace p = platform;
using p::EventKind;
using Texts = std::vector<std::string>;

class ListMenuTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        UseBackend(kSqlite, "Posten", "posten.db");
        ProgramSettings& s = Settings();
        s.AskBeforeQuit = 0;
        s.MaxNumRows = 1000;
        s.FeedbackFromRowxOn = 100;
        SetActiveQuery(0, "Offene Posten", "Offen", {"id", "name", "posten", "1 = 1 ORDER BY id"});
        UpdateNoActiveQueries();
        ASSERT_TRUE(SaveSettings());
        ASSERT_EQ(Start(), StartOutcome::Run);
        ASSERT_TRUE(ExecuteQuery("CREATE TABLE posten (id INTEGER, name VARCHAR(20))"));
        CloseQueryResult();
        ASSERT_TRUE(
            ExecuteQuery("INSERT INTO posten VALUES (1, 'Anna'), (2, 'Bert'), (3, 'Cora')"));
        CloseQueryResult();
        p::SetTestLocalTime(MakeDateValue(2024, 1, 31, 15, 30, 0));
    }
    void TearDown() override {
        p::ResetClock();
        BackendTest::TearDown();
    }
    static void Passes() {
        for (int pass = 0; pass < 4; ++pass) {
            RunEventLoopPass(0);
        }
    }
    bool RunQuery() { return Pass({EventKind::Gadget, p::kMainWindow, kRunSelectedButton, 0, 0}); }
    bool ClickOk() { return Pass({EventKind::Gadget, p::kMessageWindow, kMessageOkButton, 0, 0}); }
    // Opens the menu on a listed row (-1: by the menu key on the selection).
    static std::vector<p::MenuEntry> OpenMenu(int row) {
        p::DrainEvents();
        p::SimulateContextMenu(kMessageResultList, row);
        Passes();
        return p::MenuEntries(LastMenu());
    }
    static int LastMenu() {
        // The menu is the newest pop-up: its entries name the items.
        for (int handle = 1000; handle > 0; --handle) {
            const auto entries = p::MenuEntries(handle);
            if (!entries.empty() && entries.back().id == kMenuSaveCsv) {
                return handle;
            }
        }
        return -1;
    }
    static void Choose(int row, int id) {
        OpenMenu(row);
        p::SimulateMenuChoice(p::kMessageWindow, id);
        Passes();
    }
    static void Rename(int id, const std::string& name) {
        ASSERT_TRUE(ExecuteQuery("UPDATE posten SET name = '" + name +
                                 "' WHERE id = " + std::to_string(id)));
        CloseQueryResult();
    }
    static bool PassUntil(const std::function<bool()>& done) {
        return Eventually([&done] {
            RunEventLoopPass(20);
            return done();
        });
    }
    static Texts Keys() {
        Texts keys;
        for (int row = 0; row < p::ListRowCount(kMessageResultList); ++row) {
            keys.push_back(p::ListCell(kMessageResultList, row, 1));
        }
        return keys;
    }
    static const ResultRow& Row(const std::string& key) { return MessageRowOfKey(key); }
};

TEST_F(ListMenuTest, MenuOnARecordNamesItsItemsWithTheFlagsChecked) {
    RunQuery();
    ASSERT_TRUE(p::IsWindowOpen(p::kMessageWindow));
    Texts captions;
    for (const p::MenuEntry& entry : OpenMenu(1)) {
        captions.push_back(entry.caption);
    }
    EXPECT_EQ(captions,
              (Texts{"Bis morgen ausblenden", "Eine Woche ausblenden", "Einen Monat ausblenden", "",
                     "Gelöscht", "Keine Benachrichtigung", "Wenn verändert", "",
                     "Als gesehen markieren", "Alle als gesehen markieren", "", "Kopieren",
                     "Alle Zeilen kopieren", "Als CSV speichern ..."}));
    EXPECT_EQ(p::ControlState(kMessageResultList), 1);
    EXPECT_EQ(p::ListCell(kMessagePropertyList, 0, 1), "2");

    p::SimulateMenuChoice(p::kMessageWindow, kMenuMarkNoNotification);
    Passes();
    EXPECT_EQ(Row("2").NoNotification, 1);
    EXPECT_EQ(Row("2").PropertiesChanged, 1);
    EXPECT_EQ(p::ListCell(kMessageResultList, 1, 0), "I");
    EXPECT_EQ(p::ControlState(kMessageResultList), 1);
    EXPECT_EQ(p::ListCell(kMessagePropertyList, 2, 1), "1");
    // The menu key opens it on the selection, now with the mark checked.
    OpenMenu(-1);
    // It opens at the selected row, not where the mouse pointer happens to be.
    const p::Rect menu = p::PopupMenuGeometry(LastMenu());
    const p::Rect window = p::WindowGeometry(p::kMessageWindow);
    const p::Rect list = p::ControlGeometry(kMessageResultList);
    EXPECT_GT(menu.width, 0);
    EXPECT_GE(menu.x, window.x + list.x);
    EXPECT_LE(menu.x, window.x + list.x + list.width);
    EXPECT_GE(menu.y, window.y + list.y);
    EXPECT_LE(menu.y, window.y + list.y + list.height);
    EXPECT_TRUE(p::IsMenuItemChecked(p::kMessageWindow, kMenuMarkNoNotification));
    EXPECT_FALSE(p::IsMenuItemChecked(p::kMessageWindow, kMenuMarkDeleted));
    p::SimulateMenuChoice(p::kMessageWindow, kMenuMarkNoNotification);
    Passes();
    EXPECT_EQ(Row("2").NoNotification, 0);
    Choose(2, kMenuMarkIfChanged);
    EXPECT_EQ(Row("3").IfChanged, 1);
    EXPECT_EQ(Row("1").PropertiesChanged, 0);
}

// Each item snoozes until 00:00:00 of the day the record shows again,
// "Sichtbar bis" left as it was.
TEST_F(ListMenuTest, SnoozeSetsTheDayTheRecordShowsAgain) {
    RunQuery();
    const std::tuple<std::int32_t, int, std::int32_t> cases[] = {
        {MakeDateValue(2024, 1, 31, 15, 30, 0), kMenuSnoozeDay, MakeDateValue(2024, 2, 1, 0, 0, 0)},
        {MakeDateValue(2024, 1, 31, 15, 30, 0), kMenuSnoozeWeek,
         MakeDateValue(2024, 2, 7, 0, 0, 0)},
        // 31 January plus a calendar month: the last day of February.
        {MakeDateValue(2024, 1, 31, 15, 30, 0), kMenuSnoozeMonth,
         MakeDateValue(2024, 2, 29, 0, 0, 0)},
        {MakeDateValue(2023, 1, 31, 0, 0, 0), kMenuSnoozeMonth,
         MakeDateValue(2023, 2, 28, 0, 0, 0)},
        {MakeDateValue(2023, 12, 31, 23, 59, 59), kMenuSnoozeDay,
         MakeDateValue(2024, 1, 1, 0, 0, 0)},
        // No later day than the date dialog offers.
        {MakeDateValue(2038, 1, 10, 8, 0, 0), kMenuSnoozeMonth,
         MakeDateValue(2038, 1, 18, 0, 0, 0)},
    };
    for (const auto& [now, id, expected] : cases) {
        SCOPED_TRACE(FormatDateValue(now) + " " + std::to_string(id));
        p::SetTestLocalTime(now);
        Choose(0, id);
        EXPECT_EQ(Row("1").HiddenTill, expected);
        EXPECT_EQ(Row("1").VisibleTill, UnlimitedVisibleTill);
        EXPECT_EQ(Row("1").PropertiesChanged, 1);
        EXPECT_EQ(p::ListCell(kMessageResultList, 0, 0), "A");
        // Still listed until the next run, as after an edit in the panel.
        EXPECT_EQ(Keys(), (Texts{"1", "2", "3"}));
    }
    EXPECT_EQ(p::ListCell(kMessagePropertyList, 3, 1), "31.12.2999");
}

// Saved by "OK", a snooze holds for a program started afresh: the record is
// hidden (and alone opens no window) until the day it shows again.
TEST_F(ListMenuTest, SnoozedRecordIsHiddenOnLaterRunsAndShowsAgainFromItsDate) {
    RunQuery();
    Choose(0, kMenuSnoozeDay);   // Anna, until 01.02.2024
    Choose(1, kMenuSnoozeWeek);  // Bert, until 07.02.2024
    Choose(2, kMenuSnoozeDay);   // Cora, until 01.02.2024
    ClickOk();
    ASSERT_FALSE(p::IsWindowOpen(p::kMessageWindow));
    EXPECT_NE(ReadBytes("Quarnel-Property.txt")
                  .find("[2]\r\nField0 = Bert\r\nField1 = \r\nDeleted = 0\r\nNoNotification = 0\r\n"
                        "VisibleTill = 31.12.2034\r\nHiddenTill = 07.02.2024\r\n"),
              std::string::npos);

    Stop();
    ASSERT_EQ(Start(), StartOutcome::Run);
    p::SetTestLocalTime(MakeDateValue(2024, 1, 31, 23, 59, 59));
    RunQuery();
    EXPECT_FALSE(p::IsWindowOpen(p::kMessageWindow));

    p::SetTestLocalTime(MakeDateValue(2024, 2, 1, 0, 0, 0));
    RunQuery();
    ASSERT_TRUE(p::IsWindowOpen(p::kMessageWindow));
    EXPECT_EQ(Keys(), (Texts{"1", "3"}));
    EXPECT_EQ(p::ListCell(kMessageResultList, 0, 0), "");
    EXPECT_EQ(p::StatusText(p::kMessageWindow, 2), " 2 angezeigt, 1 versteckt");
    CloseMessageWindow();

    p::SetTestLocalTime(MakeDateValue(2024, 2, 7, 0, 0, 0));
    RunQuery();
    EXPECT_EQ(Keys(), (Texts{"1", "2", "3"}));
}

TEST_F(ListMenuTest, ClosingWithoutOkKeepsNothing) {
    RunQuery();
    Choose(0, kMenuMarkDeleted);
    EXPECT_EQ(p::ListCell(kMessageResultList, 0, 0), "G");
    CloseMessageWindow();
    RunQuery();
    EXPECT_EQ(Keys(), (Texts{"1", "2", "3"}));
}

// Seen and kept by "OK", a record shown only when changed hides until its
// content changes again; before "OK" nothing is kept.
TEST_F(ListMenuTest, RecordMarkedSeenHidesUntilItsContentChangesAgain) {
    RunQuery();
    Choose(0, kMenuMarkIfChanged);
    ClickOk();
    Rename(1, "Anne");
    RunQuery();
    ASSERT_EQ(Keys(), (Texts{"1", "2", "3"}));

    Choose(0, kMenuMarkSeen);
    EXPECT_EQ(Row("1").PropertiesChanged, 1);
    EXPECT_EQ(Row("1").Checksum, Row("1").ComputedChecksum);
    EXPECT_EQ(Row("2").PropertiesChanged, 0);
    EXPECT_EQ(p::ControlState(kMessageResultList), 0);
    EXPECT_EQ(p::ListCell(kMessagePropertyList, 4, 1), "1");
    EXPECT_EQ(Keys(), (Texts{"1", "2", "3"}));
    CloseMessageWindow();
    RunQuery();
    ASSERT_EQ(Keys(), (Texts{"1", "2", "3"}));

    Choose(0, kMenuMarkSeen);
    ClickOk();
    ASSERT_FALSE(p::IsWindowOpen(p::kMessageWindow));
    RunQuery();
    EXPECT_EQ(Keys(), (Texts{"2", "3"}));
    CloseMessageWindow();

    Rename(1, "Anna");
    RunQuery();
    EXPECT_EQ(Keys(), (Texts{"1", "2", "3"}));
}

// Every listed record is marked, none that the list hides.
TEST_F(ListMenuTest, AllMarkedSeenAreTheListedRecords) {
    WriteBytes("Quarnel-Property.txt",
               "[1]\r\nIfChanged = 1\r\n[2]\r\nIfChanged = 1\r\n[3]\r\nDeleted = 1\r\n");
    RunQuery();
    ASSERT_EQ(Keys(), (Texts{"1", "2"}));
    Choose(1, kMenuMarkAllSeen);
    for (const char* key : {"1", "2"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(Row(key).PropertiesChanged, 1);
        EXPECT_EQ(Row(key).Checksum, Row(key).ComputedChecksum);
    }
    EXPECT_EQ(Row("3").PropertiesChanged, 0);
    EXPECT_EQ(p::ControlState(kMessageResultList), 1);
    ClickOk();
    ASSERT_FALSE(p::IsWindowOpen(p::kMessageWindow));
    // Nothing left to show: the run opens no window.
    RunQuery();
    EXPECT_FALSE(p::IsWindowOpen(p::kMessageWindow));
    Rename(2, "Berta");
    RunQuery();
    EXPECT_EQ(Keys(), (Texts{"2"}));
}

// The menu key opens the menu on the selected record and a real click
// chooses the item; a real click on "OK" keeps it.
TEST_F(ListMenuTest, RealClicksMarkTheSelectedRecordSeen) {
    if (!OnDesktop()) {
        RunOnDesktop();
        return;
    }
    WriteBytes("Quarnel-Property.txt", "[2]\r\nIfChanged = 1\r\n");
    ASSERT_TRUE(PassUntil([] { return p::IsWindowExposed(p::kMainWindow); }));
    ASSERT_TRUE(ClickAt(p::ControlSpot(kRunSelectedButton)));
    ASSERT_TRUE(PassUntil([] {
        return p::IsWindowActive(p::kMessageWindow) && p::ListRowCount(kMessageResultList) == 3;
    }));
    // Down then Up selects the first row whatever was selected, Down the second.
    ASSERT_EQ(Shell("xdotool key --delay 20 Down Up Down"), 0);
    ASSERT_TRUE(PassUntil([] { return p::ControlState(kMessageResultList) == 1; }));
    ASSERT_EQ(Shell("xdotool key Menu"), 0);
    ASSERT_TRUE(
        PassUntil([] { return p::MenuItemSpot(p::kMessageWindow, kMenuMarkSeen).window != 0; }));
    ASSERT_TRUE(ClickAt(p::MenuItemSpot(p::kMessageWindow, kMenuMarkSeen)));
    ASSERT_TRUE(PassUntil([] { return Row("2").PropertiesChanged == 1; }));
    EXPECT_EQ(Row("1").PropertiesChanged, 0);
    ASSERT_TRUE(ClickAt(p::ControlSpot(kMessageOkButton)));
    ASSERT_TRUE(PassUntil([] { return !p::IsWindowOpen(p::kMessageWindow); }));

    ASSERT_TRUE(ClickAt(p::ControlSpot(kRunSelectedButton)));
    ASSERT_TRUE(PassUntil([] { return p::ListRowCount(kMessageResultList) == 2; }));
    EXPECT_EQ(Keys(), (Texts{"1", "3"}));
}

}  // namespace
}  // namespace quarnel::testing
