#include "db/result_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/ids.h"
#include "core/status_line.h"
#include "db/result_fixture.h"
#include "db/result_set.h"

namespace quarnel::testing {
namespace {

namespace p = platform;

constexpr char kEsc = '\x1B';

struct ComposeCase {
    const char* key;
    const char* others;
    const char* from;
    const char* where;
    const char* sql;
};

TEST(ComposeQuerySqlTest, JoinsThePartsUntrimmed) {
    const ComposeCase cases[] = {
        {"id", "name, ort", "kunden", "ort = 'Köln'",
         "Select id, name, ort\nFrom kunden\nWhere ort = 'Köln'"},
        // A key-only query leaves out the separator rather than the query.
        {"id", "", "kunden", "1=1", "Select id\nFrom kunden\nWhere 1=1"},
        // An empty WHERE stays in the text; the data source rejects it.
        {"id", "name", "kunden", "", "Select id, name\nFrom kunden\nWhere "},
        {" id ", " name ", " kunden ", "a = 1\r\nAND b = 2 ",
         "Select  id ,  name \nFrom  kunden \nWhere a = 1\r\nAND b = 2 "},
    };
    for (const ComposeCase& c : cases) {
        QueryDefinition& q = Settings().queries[3];
        q.Selectstring1 = c.key;
        q.Selectstring2 = c.others;
        q.Fromstring = c.from;
        q.Wherestring = c.where;
        EXPECT_EQ(ComposeQuerySql(3), c.sql);
    }
}

TEST(PercentTextTest, RoundsToTheNearestPercent) {
    EXPECT_EQ(PercentText(200, 1000), "20%");
    EXPECT_EQ(PercentText(1, 3), "33%");
    EXPECT_EQ(PercentText(2, 3), "67%");
    EXPECT_EQ(PercentText(5, 0), "0%");
}

class ResultFileTest : public ResultFileFixture {};

TEST_F(ResultFileTest, WritesHeaderNamesAndOneLinePerValue) {
    Connect(
        "CREATE TABLE t(k INTEGER, a TEXT, b TEXT);"
        "INSERT INTO t VALUES (1, 'x', NULL), (2, '', 'Straße');");
    EXPECT_EQ(
        WriteResultFile("SELECT k, a, b AS \"\" FROM t ORDER BY k", FeedbackTarget::MainWindow), 2);
    EXPECT_EQ(LastWriteOutcome(), WriteOutcome::Written);
    EXPECT_EQ(FileBytes(),
              ResultFileBytes(2, 3, {"k", "a", "***", "1", "x", "", "2", "", "Straße"}));
    EXPECT_TRUE(dialogs.requests.empty());
    EXPECT_EQ(p::StatusIcon(p::kMainWindow, kStatusIdentity), kImageLampConnected);
    EXPECT_TRUE(p::IsControlEnabled(kRunFieldButton));
    EXPECT_FALSE(p::IsControlEnabled(kStopButton));
}

TEST_F(ResultFileTest, NoRowsLeavesTheHeaderAndNames) {
    Connect("CREATE TABLE t(k INTEGER, a TEXT);");
    WriteBytes(App().ResultFilePath, "an old and longer result that must go");
    EXPECT_EQ(WriteResultFile("SELECT k, a FROM t", FeedbackTarget::MainWindow), 0);
    EXPECT_EQ(LastWriteOutcome(), WriteOutcome::Written);
    EXPECT_EQ(FileBytes(), ResultFileBytes(0, 2, {"k", "a"}));
}

TEST_F(ResultFileTest, RowLimitWritesAtMostMaxNumRows) {
    Connect("CREATE TABLE t(k INTEGER, v TEXT);" + NumberedRows("t", 10));
    Settings().MaxNumRows = 5;
    EXPECT_EQ(WriteResultFile("SELECT k FROM t ORDER BY k", FeedbackTarget::MainWindow), 5);
    EXPECT_EQ(FileBytes(), ResultFileBytes(5, 1, {"k", "1", "2", "3", "4", "5"}));
}

TEST_F(ResultFileTest, LineBreaksAndTheEscapeByteAreEscaped) {
    Connect("CREATE TABLE t(k INTEGER);");
    const std::string sql =
        "SELECT 'a' || char(13) || char(10) || 'b' || char(27) || char(10) AS v, "
        "'c' || char(13) AS w";
    EXPECT_EQ(WriteResultFile(sql, FeedbackTarget::MainWindow), 1);
    const std::string value =
        std::string("a") + kEsc + "r" + kEsc + "n" + "b" + kEsc + "e" + kEsc + "n";
    EXPECT_EQ(FileBytes(), ResultFileBytes(1, 2, {"v", "w", value, std::string("c") + kEsc + "r"}));
}

TEST_F(ResultFileTest, FailedStatementWritesTheErrorForm) {
    Connect("CREATE TABLE t(k INTEGER);");
    EXPECT_EQ(WriteResultFile("SELEC k FROM t", FeedbackTarget::MainWindow), 0);
    EXPECT_EQ(LastWriteOutcome(), WriteOutcome::QueryFailed);
    ASSERT_FALSE(LastDatabaseError().empty());
    EXPECT_EQ(FileBytes(), ResultFileBytes(0, 1, {"Fehler!", LastDatabaseError()}));
    EXPECT_TRUE(dialogs.requests.empty());
    EXPECT_EQ(p::StatusIcon(p::kMainWindow, kStatusIdentity), kImageLampConnected);
}

TEST_F(ResultFileTest, LimitIsReachedOnlyWhenARowWasLeftOver) {
    Connect("CREATE TABLE t(k INTEGER, v TEXT);" + NumberedRows("t", 5));
    for (const auto& [limit, reached] : {std::pair{4, true}, {5, false}, {6, false}}) {
        Settings().MaxNumRows = limit;
        EXPECT_EQ(WriteResultFile("SELECT k FROM t", FeedbackTarget::MainWindow),
                  std::min(limit, 5));
        EXPECT_EQ(LastWriteReachedLimit(), reached) << limit;
    }
}

TEST_F(ResultFileTest, WithoutConnectionNothingIsTouched) {
    WriteBytes(App().ResultFilePath, "alter Inhalt");
    const int icon = p::StatusIcon(p::kMainWindow, kStatusIdentity);
    EXPECT_EQ(WriteResultFile("SELECT 1", FeedbackTarget::MainWindow), 0);
    EXPECT_EQ(LastWriteOutcome(), WriteOutcome::NotConnected);
    EXPECT_EQ(FileBytes(), "alter Inhalt");
    EXPECT_EQ(p::StatusIcon(p::kMainWindow, kStatusIdentity), icon);
    EXPECT_TRUE(dialogs.requests.empty());
}

TEST_F(ResultFileTest, FileThatCannotBeCreatedIsReported) {
    Connect("CREATE TABLE t(k INTEGER); INSERT INTO t VALUES (1);");
    WriteBytes(dir / "fremd.txt", "fremde Daten");
    std::filesystem::create_symlink(dir / "fremd.txt", dir / "run" / "link.tmp");
    const std::string paths[] = {
        (dir / "fehlt" / "Quarnel-1.tmp").string(),
        // A link planted at the path is not followed.
        (dir / "run" / "link.tmp").string(),
    };
    for (const std::string& path : paths) {
        dialogs.requests.clear();
        App().ResultFilePath = path;
        EXPECT_EQ(WriteResultFile("SELECT k FROM t", FeedbackTarget::MainWindow), 0) << path;
        EXPECT_EQ(LastWriteOutcome(), WriteOutcome::FileFailed);
        ASSERT_EQ(dialogs.requests.size(), 1u);
        EXPECT_EQ(dialogs.requests[0].text,
                  "Die temporäre Datei '" + path + "' konnte nicht erstellt werden!");
        EXPECT_EQ(dialogs.requests[0].icon, p::MessageIcon::Error);
        EXPECT_EQ(p::StatusIcon(p::kMainWindow, kStatusIdentity), kImageLampConnected);
    }
    EXPECT_EQ(ReadBytes(dir / "fremd.txt"), "fremde Daten");
}

// A FIFO at the path would hang the open until someone else opened its
// other end, and a device would swallow the rows or feed others.
TEST_F(ResultFileTest, WhatIsNoRegularFileAtThePathIsRefusedWithoutWaiting) {
    Connect("CREATE TABLE t(k INTEGER); INSERT INTO t VALUES (1);");
    const std::string& path = App().ResultFilePath;
    const std::string quoted = "'" + path + "'";
    std::vector<std::string> makers;
    // A device of its own takes root; the null device's numbers.
    if (Shell("test \"$(id -u)\" -eq 0") == 0) {
        makers.push_back("mknod " + quoted + " c 1 3");
    }
    makers.push_back("mkfifo " + quoted);
    for (const std::string& make : makers) {
        SCOPED_TRACE(make);
        std::filesystem::remove(path);
        ASSERT_EQ(Shell(make), 0);
        dialogs.requests.clear();
        EXPECT_EQ(WriteResultFile("SELECT k FROM t", FeedbackTarget::MainWindow), 0);
        EXPECT_EQ(LastWriteOutcome(), WriteOutcome::FileFailed);
        EXPECT_EQ(ReadResultFile(FeedbackTarget::MainWindow), -1);
        EXPECT_EQ(dialogs.Texts(),
                  (std::vector<std::string>{
                      "Die temporäre Datei '" + path + "' konnte nicht erstellt werden!",
                      "Die temporäre Ergebnisdatei '" + path + "' konnte nicht geöffnet werden!"}));
        EXPECT_FALSE(std::filesystem::is_regular_file(path));
    }
}

TEST_F(ResultFileTest, FileCutShortByAFullDiskIsNoResult) {
    Connect("CREATE TABLE t(k INTEGER, v TEXT);" + NumberedRows("t", 3000));
    {
        FileSizeLimit limit(8192);
        EXPECT_EQ(WriteResultFile("SELECT k, v FROM t", FeedbackTarget::MainWindow), 0);
    }
    EXPECT_EQ(LastWriteOutcome(), WriteOutcome::FileFailed);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].text,
              "Die temporäre Datei '" + App().ResultFilePath + "' konnte nicht erstellt werden!");
}

TEST_F(ResultFileTest, StopClickEndsAMainWindowRunAtItsFirstProgressPoint) {
    Connect("CREATE TABLE t(k INTEGER, v TEXT);" + NumberedRows("t", 1000));
    struct Case {
        FeedbackTarget target;
        int rows;
    };
    // The message window has no stop: the same click is only consumed.
    for (const Case& c :
         {Case{FeedbackTarget::MainWindow, 201}, Case{FeedbackTarget::MessageWindow, 1000}}) {
        // Another event ahead of the click must not hide it.
        p::PostEvent({p::EventKind::Gadget, p::kMainWindow, kQuerySelector, 0, 0});
        PostStopClick();
        EXPECT_EQ(WriteResultFile("SELECT k FROM t ORDER BY k", c.target), c.rows);
        EXPECT_EQ(FileBytes().substr(0, 4), Int32Bytes(c.rows));
        EXPECT_EQ(CancelRequested(), 0);
        EXPECT_EQ(p::TakeEvent().kind, p::EventKind::None);
    }
    EXPECT_TRUE(p::IsControlEnabled(kRunFieldButton));
    EXPECT_FALSE(p::IsControlEnabled(kStopButton));
    EXPECT_EQ(p::StatusText(p::kMainWindow, kStatusMessage), " ");
}

}  // namespace
}  // namespace quarnel::testing
