/*
 * Checks the writer of the result file: how ComposeQuerySql joins a query's parts, and how
 * WriteResultFile turns a statement's result into the file's header (row count, then column count,
 * four bytes each as Int32Bytes makes them), followed by one CRLF-ended line per column name and
 * then per value, row by row. Each fixture test connects to a SQLite source, calls Write, and
 * compares the file's bytes with ResultFileBytes and the outcome kept in `written`. Meanwhile the
 * recorder collects the report calls of the write phase. The failure cases are a failed statement,
 * no connection, unusable or special target paths and a full disk. The parameterized suites repeat
 * the row and time limits on PostgreSQL and MariaDB servers and skip those that are not available.
 */
#include "db/result_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "db/result_fixture.h"
#include "db/result_set.h"
#include "support/server.h"

namespace quarnel::testing {
namespace {

namespace p = platform;

// The byte that begins each of the writer's two-byte escapes.
constexpr char kEsc = '\x1B';

// One query's parts as SetQueryTexts takes them, and the text ComposeQuerySql is expected to build
// from them.
struct ComposeCase {
    const char* key;
    const char* others;
    const char* from;
    const char* where;
    const char* sql;
};

// The parts go between "Select ", ", ", "\nFrom " and "\nWhere " exactly as given. With " id " and
// " name ", for example, the text starts "Select  id ,  name ", with the spaces kept.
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
        // The same index, 3, is passed to both calls, so the composed text comes from the texts
        // just set.
        SetQueryTexts(3, c.key, c.others, c.from, c.where);
        EXPECT_EQ(ComposeQuerySql(3), c.sql);
    }
}

class ResultFileTest : public ResultFileFixture {};

TEST_F(ResultFileTest, WritesHeaderNamesAndOneLinePerValue) {
    Connect(
        "CREATE TABLE t(k INTEGER, a TEXT, b TEXT);"
        "INSERT INTO t VALUES (1, 'x', NULL), (2, '', 'Straße');");
    EXPECT_EQ(Write("SELECT k, a, b AS \"\" FROM t ORDER BY k"), 2);
    EXPECT_EQ(written.outcome, WriteOutcome::Written);
    // NULL and the empty string both end up as an empty value line. A column whose name is empty
    // is written as "***".
    EXPECT_EQ(FileBytes(),
              ResultFileBytes(2, 3, {"k", "a", "***", "1", "x", "", "2", "", "Straße"}));
    EXPECT_TRUE(written.failure.empty());
    // No progress point below FeedbackFromRowxOn.
    EXPECT_EQ(recorder.Calls(RunPhase::Write), (std::vector<std::string>{"ended write"}));
}

// The old file is longer than the new result, so equal bytes prove the file is cut to the new
// length rather than overwritten from its start.
TEST_F(ResultFileTest, NoRowsLeavesTheHeaderAndNames) {
    Connect("CREATE TABLE t(k INTEGER, a TEXT);");
    WriteBytes(path, "an old and longer result that must go");
    EXPECT_EQ(Write("SELECT k, a FROM t"), 0);
    EXPECT_EQ(written.outcome, WriteOutcome::Written);
    EXPECT_EQ(FileBytes(), ResultFileBytes(0, 2, {"k", "a"}));
}

// The header counts the 5 rows written, not the 10 the table holds.
TEST_F(ResultFileTest, RowLimitWritesAtMostMaxNumRows) {
    Connect("CREATE TABLE t(k INTEGER, v TEXT);" + NumberedRows("t", 10));
    Settings().MaxNumRows = 5;
    EXPECT_EQ(Write("SELECT k FROM t ORDER BY k"), 5);
    EXPECT_EQ(FileBytes(), ResultFileBytes(5, 1, {"k", "1", "2", "3", "4", "5"}));
}

// CR becomes ESC "r", LF becomes ESC "n" and the escape byte itself becomes ESC "e". So
// "a\r\nb\x1B\n" is written as a ESC r ESC n b ESC e ESC n, and the lone CR in w gives c ESC r.
TEST_F(ResultFileTest, LineBreaksAndTheEscapeByteAreEscaped) {
    Connect("CREATE TABLE t(k INTEGER);");
    const std::string sql =
        "SELECT 'a' || char(13) || char(10) || 'b' || char(27) || char(10) AS v, "
        "'c' || char(13) AS w";
    EXPECT_EQ(Write(sql), 1);
    const std::string value =
        std::string("a") + kEsc + "r" + kEsc + "n" + "b" + kEsc + "e" + kEsc + "n";
    EXPECT_EQ(FileBytes(), ResultFileBytes(1, 2, {"v", "w", value, std::string("c") + kEsc + "r"}));
}

// The error form has a header of 0 rows and 1 column, the name line "Fehler!" and the driver's
// message as the only value line. The same message is also returned in `written.failure`.
TEST_F(ResultFileTest, FailedStatementWritesTheErrorForm) {
    Connect("CREATE TABLE t(k INTEGER);");
    EXPECT_EQ(Write("SELEC k FROM t"), 0);
    EXPECT_EQ(written.outcome, WriteOutcome::QueryFailed);
    ASSERT_FALSE(LastDatabaseError().empty());
    EXPECT_EQ(FileBytes(), ResultFileBytes(0, 1, {"Fehler!", LastDatabaseError()}));
    EXPECT_EQ(written.failure, LastDatabaseError());
}

// With 5 rows in the table, limit 4 leaves one row over (reached), limit 5 takes exactly all of
// them (not reached), and limit 6 is never hit.
TEST_F(ResultFileTest, LimitIsReachedOnlyWhenARowWasLeftOver) {
    Connect("CREATE TABLE t(k INTEGER, v TEXT);" + NumberedRows("t", 5));
    for (const auto& [limit, reached] : {std::pair{4, true}, {5, false}, {6, false}}) {
        Settings().MaxNumRows = limit;
        // The rows written are the smaller of the limit and the 5 rows.
        EXPECT_EQ(Write("SELECT k FROM t"), std::min(limit, 5));
        EXPECT_EQ(written.limit_reached, reached) << limit;
    }
}

// Without Connect, the run stops before the file is touched and before any report call is made.
TEST_F(ResultFileTest, WithoutConnectionNothingIsTouched) {
    WriteBytes(path, "alter Inhalt");
    EXPECT_EQ(Write("SELECT 1"), 0);
    EXPECT_EQ(written.outcome, WriteOutcome::NotConnected);
    EXPECT_EQ(written.failure, kNoConnectionText);
    EXPECT_EQ(FileBytes(), "alter Inhalt");
    EXPECT_TRUE(recorder.calls.empty());
}

// Each unusable path gives FileFailed and a message naming that path.
TEST_F(ResultFileTest, FileThatCannotBeCreatedIsReported) {
    Connect("CREATE TABLE t(k INTEGER); INSERT INTO t VALUES (1);");
    const std::vector<std::string> paths = UnusablePaths();
    for (const std::string& target : paths) {
        path = target;
        EXPECT_EQ(Write("SELECT k FROM t"), 0) << path;
        EXPECT_EQ(written.outcome, WriteOutcome::FileFailed);
        EXPECT_EQ(written.failure,
                  "Die temporäre Datei '" + path + "' konnte nicht erstellt werden!");
    }
    // The failure is only returned, never shown as a dialog. The link's target keeps its contents,
    // so the link was not written through.
    EXPECT_TRUE(dialogs.requests.empty());
    EXPECT_EQ(ReadBytes(dir / "fremd.txt"), "fremde Daten");
}

// A FIFO at the path would hang the open until someone else opened its
// other end, and a device would swallow the rows or feed others.
TEST_F(ResultFileTest, WhatIsNoRegularFileAtThePathIsRefusedWithoutWaiting) {
    Connect("CREATE TABLE t(k INTEGER); INSERT INTO t VALUES (1);");
    const std::string quoted = "'" + path + "'";
    std::vector<std::string> makers;
    // A device of its own takes root; the null device's numbers.
    if (Shell("test \"$(id -u)\" -eq 0") == 0) {
        // Only the mknod case needs root; mkfifo runs for every user.
        makers.push_back("mknod " + quoted + " c 1 3");
    }
    makers.push_back("mkfifo " + quoted);
    for (const std::string& make : makers) {
        SCOPED_TRACE(make);
        // Each maker starts from an empty path, since mknod and mkfifo fail on an existing name.
        std::filesystem::remove(path);
        ASSERT_EQ(Shell(make), 0);
        EXPECT_EQ(Write("SELECT k FROM t"), 0);
        EXPECT_EQ(written.outcome, WriteOutcome::FileFailed);
        // The reader refuses the special file too, and does not block on it.
        EXPECT_EQ(Read(), -1);
        // The special file is left in place, not replaced by a regular file.
        EXPECT_FALSE(std::filesystem::is_regular_file(path));
    }
}

// 3000 rows of a number and "Wert n" need more than the 8192 bytes allowed, so a write fails part
// way. Such a file counts as no result, with 0 rows and ResultFileFailedText.
TEST_F(ResultFileTest, FileCutShortByAFullDiskIsNoResult) {
    Connect("CREATE TABLE t(k INTEGER, v TEXT);" + NumberedRows("t", 3000));
    {
        FileSizeLimit limit(8192);
        // The limit lives only inside this block, so the checks below run without it.
        EXPECT_EQ(Write("SELECT k, v FROM t"), 0);
    }
    EXPECT_EQ(written.outcome, WriteOutcome::FileFailed);
    EXPECT_EQ(written.failure, ResultFileFailedText(path));
}

// With FeedbackFromRowxOn at 100, the first progress point reported is at row 200, and stop is
// asked there. While writing, the whole is reported as 0.
TEST_F(ResultFileTest, StopEndsTheWriteAtItsFirstProgressPoint) {
    Connect("CREATE TABLE t(k INTEGER, v TEXT);" + NumberedRows("t", 1000));
    recorder.stop = [](RunPhase phase) { return phase == RunPhase::Write; };
    // The row at the progress point still goes in.
    EXPECT_EQ(Write("SELECT k FROM t ORDER BY k"), 201);
    EXPECT_EQ(written.outcome, WriteOutcome::Written);
    // The first four bytes, the row count, agree with the 201 rows written.
    EXPECT_EQ(FileBytes().substr(0, 4), Int32Bytes(201));
    EXPECT_EQ(recorder.Calls(RunPhase::Write),
              (std::vector<std::string>{"started write", "progress write 200/0", "ended write"}));
}

// The row limit bounds the work of the driver and the server, not only the
// rows written: a row that fails far past the limit is never produced,
// while a limit that reaches it still fails the run.
class ResultFileLimitTest : public ResultFileFixture,
                            public ::testing::WithParamInterface<std::string> {
protected:
    // SQLite needs only an empty local source. For the servers, the settings must name the source
    // and its credentials before InitDatabaseEnvironment and OpenDatabaseConnection run.
    void SetUp() override {
        ResultFileFixture::SetUp();
        if (GetParam() == kSqlite) {
            Connect("");
            return;
        }
        const ServerKind kind =
            GetParam() == kPostgres ? ServerKind::Postgres : ServerKind::MariaDB;
        std::string reason;
        if (!ServerAvailable(kind, reason)) {
            // GTEST_SKIP returns from SetUp, so no server is started when it is not available.
            GTEST_SKIP() << reason;
        }
        server = std::make_unique<DatabaseServer>(kind);
        ASSERT_TRUE(server->Start()) << server->log;
        server->MakeSource("Server");
        ProgramSettings& s = Settings();
        s.DBName = "Server";
        s.DBUser = server->user;
        s.DBPassword = server->password;
        ASSERT_TRUE(InitDatabaseEnvironment());
        ASSERT_TRUE(OpenDatabaseConnection()) << LastDatabaseError();
    }
    // The base TearDown closes the connection first; only then is the server stopped.
    void TearDown() override {
        ResultFileFixture::TearDown();
        server.reset();
    }
    // 5000 numbered rows of which row 3000 fails, in the backend's own SQL
    // (MariaDB's division by zero is NULL; a subquery with two rows fails).
    std::string FailingAtRow3000() const {
        // Row 3000 divides by zero, which PostgreSQL reports as an error.
        if (GetParam() == kPostgres) {
            return "SELECT x, 1 / (x - 3000) FROM generate_series(1, 5000) AS g(x)";
        }
        if (GetParam() == kMariaDB) {
            return "SELECT seq, (SELECT seq FROM seq_1_to_2 WHERE g.seq = 3000) "
                   "FROM seq_1_to_5000 AS g";
        }
        // The recursive CTE counts 1 to 5000. At x = 3000, abs of the smallest 64-bit integer
        // overflows, which SQLite reports as an error.
        return "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 5000) "
               "SELECT x, CASE WHEN x = 3000 THEN abs(-9223372036854775808) ELSE x END FROM n";
    }

    // Stays empty for the SQLite case.
    std::unique_ptr<DatabaseServer> server;
};

// The backend's name becomes the suffix of each test's name.
INSTANTIATE_TEST_SUITE_P(Backends, ResultFileLimitTest,
                         ::testing::Values(kSqlite, kPostgres, kMariaDB),
                         [](const auto& info) { return info.param; });

// Limit 5 stops long before row 3000: the run is Written and limit_reached is set. Limit 4000
// takes in row 3000, so the whole run fails with QueryFailed and 0 rows.
TEST_P(ResultFileLimitTest, RowsPastTheLimitAreNeverProduced) {
    Settings().MaxNumRows = 5;
    EXPECT_EQ(Write(FailingAtRow3000()), 5);
    EXPECT_EQ(written.outcome, WriteOutcome::Written) << written.failure;
    EXPECT_TRUE(written.limit_reached);

    Settings().MaxNumRows = 4000;
    EXPECT_EQ(Write(FailingAtRow3000()), 0);
    EXPECT_EQ(written.outcome, WriteOutcome::QueryFailed);
    EXPECT_FALSE(written.failure.empty());
}

// SQLite has no function that waits.
class ResultFileServerLimitTest : public ResultFileLimitTest {};

INSTANTIATE_TEST_SUITE_P(Servers, ResultFileServerLimitTest, ::testing::Values(kPostgres, kMariaDB),
                         [](const auto& info) { return info.param; });

// A row that is slow to come, far into a limited result, still falls under
// the time limit: the driver's work for the limited rows is cancellable.
TEST_P(ResultFileServerLimitTest, TimeLimitHoldsForARowLateInTheResult) {
    // The 90-second sleep at row 1500 lies inside the 2000-row limit. Only the RunLimit passed to
    // Write can end it, and 60 seconds is well below the sleep.
    Settings().MaxNumRows = 2000;
    const auto started = std::chrono::steady_clock::now();
    Write(GetParam() == kPostgres
              ? "SELECT x, pg_sleep(CASE WHEN x = 1500 THEN 90 ELSE 0 END)::text "
                "FROM generate_series(1, 2000) AS g(x)"
              : "SELECT seq, IF(seq = 1500, SLEEP(90), 0) FROM seq_1_to_2000",
          RunLimit{2, false});
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    EXPECT_EQ(written.outcome, WriteOutcome::TimedOut);
}

}  // namespace
}  // namespace quarnel::testing
