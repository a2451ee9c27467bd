// Both lists sorted by their column titles in the running program, on a
// SQLite database: the selected record stays selected, every action takes
// the record the user sees, exports follow the order shown, and sorting
// writes no file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/event_loop.h"
#include "config/settings.h"
#include "core/ids.h"
#include "db/database_connection.h"
#include "platform/toolkit.h"
#include "support/program.h"
#include "ui/message_window.h"
#include "ui/settings_window.h"

namespace quarnel::testing {
namespace {

namespace p = platform;
using p::EventKind;
using Texts = std::vector<std::string>;

constexpr int kKeyHome = 36;
constexpr int kKeyDown = 40;
constexpr int kKeyC = 'C';

// Every file below the working directory with its contents.
std::map<std::string, std::string> Files() {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
        if (entry.is_regular_file()) {
            files[entry.path().string()] = ReadBytes(entry.path());
        }
    }
    return files;
}

class SortedListsTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        UseBackend(kSqlite, "Posten", "posten.db");
        ProgramSettings& s = Settings();
        s.AskBeforeQuit = 0;
        s.MaxNumRows = 1000;
        s.FeedbackFromRowxOn = 100;
        s.UsePlugin = 0;
        SetActiveQuery(0, "Offene Posten", "Offen",
                       {"id", "name, betrag", "posten", "1 = 1 ORDER BY id"});
        UpdateNoActiveQueries();
        ASSERT_TRUE(SaveSettings());
        ASSERT_EQ(Start(), StartOutcome::Run);
        ASSERT_TRUE(ExecuteQuery("CREATE TABLE posten (id INTEGER, name TEXT, betrag TEXT)"));
        CloseQueryResult();
        ASSERT_TRUE(
            ExecuteQuery("INSERT INTO posten VALUES (1, 'Cora', '10'), (2, 'Anna', '-5'), "
                         "(3, 'Bert', '2.5'), (4, 'Dirk', '100')"));
        CloseQueryResult();
    }
    static void Passes() {
        for (int pass = 0; pass < 4; ++pass) {
            RunEventLoopPass(0);
        }
    }
    // Real input, then the program's loop handles what it queued.
    static void Input(const std::function<void()>& input) {
        p::DrainEvents();
        input();
        Passes();
    }
    // The keys of a list top to bottom, as the user sees them.
    static Texts ShownKeys(int list) {
        Texts keys;
        for (int place = 0; place < p::ListRowCount(list); ++place) {
            keys.push_back(p::ListCell(list, p::ListRowAt(list, place), 1));
        }
        return keys;
    }
    static std::string SelectedKey(int list) {
        const int row = p::ControlState(list);
        return row < 0 ? std::string() : p::ListCell(list, row, 1);
    }
    static std::string PanelKey() { return p::ListCell(kMessagePropertyList, 0, 1); }
    static int LastMenu() {
        for (int handle = 1000; handle > 0; --handle) {
            const auto entries = p::MenuEntries(handle);
            if (!entries.empty() && entries.back().id == kMenuSaveCsv) {
                return handle;
            }
        }
        return -1;
    }
    // A right click on the row shown at `place`, then a menu item.
    static void Choose(int window, int list, int place, int id) {
        Input([&] { p::SimulateContextMenu(list, p::ListRowAt(list, place)); });
        ASSERT_GE(LastMenu(), 0);
        Input([&] { p::SimulateMenuChoice(window, id); });
    }
    static const ResultRow& Row(const std::string& key) { return MessageRowOfKey(key); }
};

TEST_F(SortedListsTest, MessageListActionsTakeTheRecordSeenAfterSorting) {
    ASSERT_TRUE(Pass({EventKind::Gadget, p::kMainWindow, kRunSelectedButton, 0, 0}));
    ASSERT_TRUE(p::IsWindowOpen(p::kMessageWindow));
    ASSERT_EQ(ShownKeys(kMessageResultList), (Texts{"1", "2", "3", "4"}));
    const auto files = Files();

    // Bert, the third row, selected with the keyboard.
    p::SetFocus(kMessageResultList);
    Input([] {
        p::SimulateKeyStroke(p::kMessageWindow, kKeyHome);
        p::SimulateKeyStroke(p::kMessageWindow, kKeyDown);
        p::SimulateKeyStroke(p::kMessageWindow, kKeyDown);
    });
    ASSERT_EQ(SelectedKey(kMessageResultList), "3");
    Input([] { p::SimulateColumnTitleClick(kMessageResultList, 2); });
    EXPECT_EQ(ShownKeys(kMessageResultList), (Texts{"2", "3", "1", "4"}));
    EXPECT_EQ(SelectedKey(kMessageResultList), "3");
    EXPECT_EQ(PanelKey(), "3");
    Input([] { p::SimulateColumnTitleClick(kMessageResultList, 2); });
    EXPECT_EQ(ShownKeys(kMessageResultList), (Texts{"4", "1", "3", "2"}));
    Input([] { p::SimulateColumnTitleClick(kMessageResultList, 3); });
    EXPECT_EQ(ShownKeys(kMessageResultList), (Texts{"2", "3", "1", "4"}));
    EXPECT_EQ(SelectedKey(kMessageResultList), "3");
    EXPECT_EQ(files, Files());

    // A double click on the top row copies the key shown there.
    Input([] { p::SimulateDoubleClick(kMessageResultList, p::ListRowAt(kMessageResultList, 0)); });
    EXPECT_EQ(p::ClipboardText(), "2");
    EXPECT_EQ(PanelKey(), "2");
    // Down goes to the next record shown, and the panel follows.
    Input([] { p::SimulateKeyStroke(p::kMessageWindow, kKeyDown); });
    EXPECT_EQ(SelectedKey(kMessageResultList), "3");
    EXPECT_EQ(PanelKey(), "3");
    // So does a double click on "Schlüssel".
    Input([] { p::SimulateDoubleClick(kMessagePropertyList, 0); });
    EXPECT_EQ(SelectedKey(kMessageResultList), "1");
    EXPECT_EQ(PanelKey(), "1");
    // The panel's "Gelöscht" marks that record; the rebuilt list stays
    // sorted with it selected.
    Input([] { p::SimulateDoubleClick(kMessagePropertyList, 1); });
    EXPECT_EQ(Row("1").Deleted, 1);
    EXPECT_EQ(Row("3").Deleted, 0);
    EXPECT_EQ(ShownKeys(kMessageResultList), (Texts{"2", "3", "1", "4"}));
    EXPECT_EQ(SelectedKey(kMessageResultList), "1");
    EXPECT_EQ(p::ListCell(kMessageResultList, p::ControlState(kMessageResultList), 0), "G");
    // Ctrl+C in the list copies the selected record.
    p::SetFocus(kMessageResultList);
    Input([] { p::SimulateKeyStroke(p::kMessageWindow, kKeyC, p::kModifierCtrl); });
    EXPECT_EQ(p::ClipboardText(), "1\tCora\t10\n");
    // The menu on the bottom row marks the record shown there.
    Choose(p::kMessageWindow, kMessageResultList, 3, kMenuMarkNoNotification);
    EXPECT_EQ(Row("4").NoNotification, 1);
    EXPECT_EQ(Row("2").NoNotification, 0);
    Choose(p::kMessageWindow, kMessageResultList, 0, kMenuCopyAllRows);
    EXPECT_EQ(p::ClipboardText(),
              "id\tname\tbetrag\n2\tAnna\t-5\n3\tBert\t2.5\n1\tCora\t10\n4\tDirk\t100\n");

    // "OK" stores what was done to the records seen.
    Input([] { p::SimulateClick(kMessageOkButton); });
    ASSERT_FALSE(p::IsWindowOpen(p::kMessageWindow));
    ASSERT_TRUE(Pass({EventKind::Gadget, p::kMainWindow, kRunSelectedButton, 0, 0}));
    EXPECT_EQ(Row("1").Deleted, 1);
    EXPECT_EQ(Row("4").NoNotification, 1);
    EXPECT_EQ(Row("3").Deleted + Row("3").NoNotification + Row("2").NoNotification, 0);
}

TEST_F(SortedListsTest, ResultListCopiesAndSavesWhatItShows) {
    p::SetControlText(kQueryField, "SELECT id, name, betrag FROM posten ORDER BY id");
    ASSERT_TRUE(Pass({EventKind::KeyRelease, p::kMainWindow, 0, 0, p::kKeyF8}));
    ASSERT_EQ(p::ListRowCount(kResultList), 4);
    const auto files = Files();
    Input([] { p::SimulateColumnTitleClick(kResultList, 3); });
    Input([] { p::SimulateColumnTitleClick(kResultList, 3); });
    EXPECT_EQ(ShownKeys(kResultList), (Texts{"4", "1", "3", "2"}));
    EXPECT_EQ(files, Files());

    // A right click selects the row shown there; "Kopieren" copies it.
    Choose(p::kMainWindow, kResultList, 1, kMenuCopyRow);
    EXPECT_EQ(SelectedKey(kResultList), "1");
    EXPECT_EQ(p::ClipboardText(), "1\tCora\t10\n");
    p::SetFocus(kResultList);
    Input([] { p::SimulateKeyStroke(p::kMainWindow, kKeyDown); });
    Input([] { p::SimulateKeyStroke(p::kMainWindow, kKeyC, p::kModifierCtrl); });
    EXPECT_EQ(p::ClipboardText(), "3\tBert\t2.5\n");

    dialogs.answers.push_back({p::Answer::Ok, 0, (dir / "sortiert.csv").string()});
    Choose(p::kMainWindow, kResultList, 0, kMenuSaveCsv);
    EXPECT_EQ(ReadBytes(dir / "sortiert.csv"),
              "id,name,betrag\r\n4,Dirk,100\r\n1,Cora,10\r\n3,Bert,2.5\r\n2,Anna,-5\r\n");

    // "#" shows the result's order again.
    Input([] { p::SimulateColumnTitleClick(kResultList, 0); });
    EXPECT_EQ(ShownKeys(kResultList), (Texts{"1", "2", "3", "4"}));
}

}  // namespace
}  // namespace quarnel::testing
