// The message list's context menu in the running program: snoozing a record
// and flipping its flags from the menu, kept by "OK" for the next runs.
#include <gtest/gtest.h>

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
#include "support/program.h"
#include "ui/message_window.h"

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
        QueryDefinition& q = s.queries[0];
        q.Description = "Offene Posten";
        q.QueryActive = 1;
        q.Minutes = 1;
        q.Messagestring = "Offen";
        q.Selectstring1 = "id";
        q.Selectstring2 = "name";
        q.Fromstring = "posten";
        q.Wherestring = "1 = 1 ORDER BY id";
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
    static Texts Keys() {
        Texts keys;
        for (int row = 0; row < p::ListRowCount(kMessageResultList); ++row) {
            keys.push_back(p::ListCell(kMessageResultList, row, 1));
        }
        return keys;
    }
    static const ResultRow& Row(const std::string& key) {
        for (const ResultRow& row : MessageRows()) {
            if (row.key == key) {
                return row;
            }
        }
        static const ResultRow none;
        return none;
    }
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
                     "Gelöscht", "Keine Benachrichtigung", "Wenn verändert", "", "Kopieren",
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
    EXPECT_TRUE(p::IsMenuItemChecked(p::kMessageWindow, kMenuMarkNoNotification));
    EXPECT_FALSE(p::IsMenuItemChecked(p::kMessageWindow, kMenuMarkDeleted));
    p::SimulateMenuChoice(p::kMessageWindow, kMenuMarkNoNotification);
    Passes();
    EXPECT_EQ(Row("2").NoNotification, 0);
    Choose(2, kMenuMarkIfChanged);
    EXPECT_EQ(Row("3").IfChanged, 1);
    EXPECT_EQ(Row("1").PropertiesChanged, 0);
}

TEST_F(ListMenuTest, SnoozeSetsTheEndOfThePickedDay) {
    RunQuery();
    const std::tuple<int, std::int32_t> cases[] = {
        {kMenuSnoozeDay, MakeDateValue(2024, 2, 1, 23, 59, 59)},
        {kMenuSnoozeWeek, MakeDateValue(2024, 2, 7, 23, 59, 59)},
        // 31 January plus a calendar month: the last day of February.
        {kMenuSnoozeMonth, MakeDateValue(2024, 2, 29, 23, 59, 59)},
    };
    for (const auto& [id, expected] : cases) {
        Choose(0, id);
        EXPECT_EQ(Row("1").VisibleTill, expected) << id;
        EXPECT_EQ(p::ListCell(kMessageResultList, 0, 0), "S");
        EXPECT_EQ(Row("1").PropertiesChanged, 1);
    }
}

// The item sets "Sichtbar bis" as the date dialog does: saved by "OK", the
// record is listed through that day and hidden from the next.
TEST_F(ListMenuTest, SnoozeDateIsSavedByOkAndHoldsOnLaterRunsAsTheDialogsDate) {
    RunQuery();
    Choose(1, kMenuSnoozeWeek);  // Bert, through 07.02.2024
    ClickOk();
    ASSERT_FALSE(p::IsWindowOpen(p::kMessageWindow));
    EXPECT_NE(ReadBytes("Quarnel-Property.txt").find("[2]\r\nField0 = Bert\r\n"),
              std::string::npos);
    EXPECT_NE(ReadBytes("Quarnel-Property.txt").find("VisibleTill = 07.02.2024"),
              std::string::npos);

    p::SetTestLocalTime(MakeDateValue(2024, 2, 7, 23, 0, 0));
    RunQuery();
    ASSERT_TRUE(p::IsWindowOpen(p::kMessageWindow));
    EXPECT_EQ(Keys(), (Texts{"1", "2", "3"}));
    CloseMessageWindow();

    p::SetTestLocalTime(MakeDateValue(2024, 2, 8, 0, 0, 1));
    RunQuery();
    EXPECT_EQ(Keys(), (Texts{"1", "3"}));
}

TEST_F(ListMenuTest, ClosingWithoutOkKeepsNothing) {
    RunQuery();
    Choose(0, kMenuMarkDeleted);
    EXPECT_EQ(p::ListCell(kMessageResultList, 0, 0), "G");
    CloseMessageWindow();
    RunQuery();
    EXPECT_EQ(Keys(), (Texts{"1", "2", "3"}));
}

}  // namespace
}  // namespace quarnel::testing
