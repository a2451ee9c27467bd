#include "db/database_connection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "config/settings.h"
#include "support/server.h"
#include "support/workspace.h"

namespace quarnel {
namespace {

using testing::MakeSqliteSource;

constexpr const char* kOpenFailed = "Die Datenbankverbindung kann nicht geöffnet werden: ";
constexpr const char* kCloseFailed = "Die Datenbankverbindung kann nicht geschlossen werden";

// A text whose bytes repeat with a period that no chunk size divides, so a
// lost, doubled or shifted chunk changes it.
std::string Pattern(std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text.push_back(static_cast<char>('a' + i % 23));
    }
    return text;
}

// Every row of a query, each value as text.
std::vector<std::vector<std::string>> Rows(const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    EXPECT_TRUE(ExecuteQuery(sql)) << LastDatabaseError();
    const int columns = ResultColumnCount();
    while (FetchNextRow() == FetchStatus::Row) {
        std::vector<std::string> row;
        for (int column = 0; column < columns; ++column) {
            row.push_back(ColumnText(column));
        }
        rows.push_back(row);
    }
    return rows;
}

class DatabaseConnectionTest : public testing::Workspace {
protected:
    void Connect(const std::string& sql) {
        MakeSqliteSource("Testquelle", "test.db", sql);
        Settings().DBName = "Testquelle";
        ASSERT_TRUE(InitDatabaseEnvironment());
        ASSERT_TRUE(OpenDatabaseConnection());
        ASSERT_TRUE(Connected());
    }
};

TEST_F(DatabaseConnectionTest, OpensAndClosesKnownSource) {
    Connect("CREATE TABLE t(a INTEGER);");
    EXPECT_TRUE(CloseDatabaseConnection());
    EXPECT_FALSE(Connected());
    EXPECT_TRUE(dialogs.requests.empty());
    // The environment outlives the connection: a second connect works.
    EXPECT_TRUE(OpenDatabaseConnection());
    EXPECT_TRUE(Connected());
}

TEST_F(DatabaseConnectionTest, UnknownSourceIsNamedInTheMessage) {
    MakeSqliteSource("Testquelle", "test.db", "CREATE TABLE t(a INTEGER);");
    Settings().DBName = "Gibt es nicht";
    ASSERT_TRUE(InitDatabaseEnvironment());
    EXPECT_FALSE(OpenDatabaseConnection());
    EXPECT_FALSE(Connected());
    EXPECT_EQ(OpenFailedText(), std::string(kOpenFailed) + "Gibt es nicht");
    // The driver manager's reason is kept for the one who tells it.
    EXPECT_NE(LastDatabaseError().find("Data source name not found"), std::string::npos)
        << LastDatabaseError();
    EXPECT_EQ(ConnectFailedText(), OpenFailedText() + " (" + LastDatabaseError() + ")");
    EXPECT_TRUE(dialogs.requests.empty());
    EXPECT_FALSE(ExecuteQuery("SELECT 1"));

    // The user may try again once the name is right.
    Settings().DBName = "Testquelle";
    EXPECT_TRUE(OpenDatabaseConnection());
    EXPECT_EQ(Rows("SELECT 7"), (std::vector<std::vector<std::string>>{{"7"}}));
}

TEST_F(DatabaseConnectionTest, SecondOpenKeepsTheOpenConnection) {
    Connect("CREATE TABLE t(a INTEGER); INSERT INTO t VALUES (1);");
    EXPECT_TRUE(OpenDatabaseConnection());
    EXPECT_TRUE(Connected());
    EXPECT_EQ(Rows("SELECT a FROM t"), (std::vector<std::vector<std::string>>{{"1"}}));
    EXPECT_TRUE(CloseDatabaseConnection());
    EXPECT_FALSE(Connected());
    EXPECT_TRUE(dialogs.requests.empty());
}

TEST_F(DatabaseConnectionTest, CloseWithoutConnectionFails) {
    ASSERT_TRUE(InitDatabaseEnvironment());
    EXPECT_FALSE(CloseDatabaseConnection());
    EXPECT_FALSE(Connected());
    EXPECT_STREQ(kCloseFailedText, kCloseFailed);
    EXPECT_TRUE(dialogs.requests.empty());

    // The statement calls have nothing to act on and say so.
    EXPECT_FALSE(ExecuteQuery("SELECT 1"));
    EXPECT_EQ(ResultColumnCount(), 0);
    EXPECT_EQ(ResultColumnName(0), "");
    EXPECT_EQ(FetchNextRow(), FetchStatus::End);
    EXPECT_EQ(ColumnText(0), "");
}

TEST_F(DatabaseConnectionTest, ValuesOfAnyLengthArriveWhole) {
    const std::vector<std::size_t> lengths{0, 1, 4095, 4096, 4097, 8192, 8193, 10000};
    std::string sql = "CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);\n";
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        sql += "INSERT INTO t VALUES (" + std::to_string(i) + ", '" + Pattern(lengths[i]) + "');\n";
    }
    Connect(sql);
    const auto rows = Rows("SELECT v, id FROM t ORDER BY id");
    ASSERT_EQ(rows.size(), lengths.size());
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        SCOPED_TRACE(lengths[i]);
        EXPECT_EQ(rows[i][0], Pattern(lengths[i]));
        // The column after a long one is read from its start.
        EXPECT_EQ(rows[i][1], std::to_string(i));
    }
}

TEST_F(DatabaseConnectionTest, NullAndEmptyBothArriveEmpty) {
    Connect(
        "CREATE TABLE t(a TEXT, b TEXT, c INTEGER);"
        "INSERT INTO t VALUES (NULL, '', NULL);"
        "INSERT INTO t VALUES ('x', NULL, 5);");
    EXPECT_EQ(Rows("SELECT a, b, c FROM t ORDER BY a"),
              (std::vector<std::vector<std::string>>{{"", "", ""}, {"x", "", "5"}}));
}

TEST_F(DatabaseConnectionTest, BytesPassThroughUnchanged) {
    // A chunk boundary falls inside a two-byte sequence in the long value;
    // the last value is not UTF-8 at all (Windows-1252 umlauts).
    const std::string long_text = "x" + [] {
        std::string text;
        for (int i = 0; i < 3000; ++i) {
            text += "ä";
        }
        return text;
    }();
    Connect(
        "CREATE TABLE t(id INTEGER, v TEXT);"
        "INSERT INTO t VALUES (1, 'Grüße aus Köln € 𝄞');"
        "INSERT INTO t VALUES (2, '" +
        long_text +
        "');"
        "INSERT INTO t VALUES (3, CAST(X'47E4FC20DF' AS TEXT));");
    const auto rows = Rows("SELECT v FROM t ORDER BY id");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0], "Grüße aus Köln € 𝄞");
    EXPECT_EQ(rows[1][0], long_text);
    EXPECT_EQ(rows[2][0], "\x47\xE4\xFC\x20\xDF");
}

TEST_F(DatabaseConnectionTest, ColumnNamesInResultOrder) {
    Connect("CREATE TABLE t(id INTEGER, v TEXT); INSERT INTO t VALUES (1, 'a');");
    ASSERT_TRUE(ExecuteQuery("SELECT v, id AS \"Größe\", id + 1 FROM t"));
    ASSERT_EQ(ResultColumnCount(), 3);
    EXPECT_EQ(ResultColumnName(0), "v");
    EXPECT_EQ(ResultColumnName(1), "Größe");
    EXPECT_EQ(ResultColumnName(2), "id + 1");
    // A column the result does not have has no name rather than a stale one.
    EXPECT_EQ(ResultColumnName(3), "");
}

TEST_F(DatabaseConnectionTest, LongColumnNameIsCutBetweenCharacters) {
    Connect("");
    std::string umlauts;
    for (int i = 0; i < 2500; ++i) {
        umlauts += "ä";
    }
    const std::string letters(5000, 'n');
    ASSERT_TRUE(ExecuteQuery("SELECT 1 AS \"" + letters + "\", 2 AS \"" + umlauts + "\""));
    EXPECT_EQ(ResultColumnName(0), letters.substr(0, 4095));
    // 4095 bytes would end in the first half of an "ä".
    EXPECT_EQ(ResultColumnName(1), umlauts.substr(0, 4094));
}

TEST_F(DatabaseConnectionTest, StatementWithoutResultSet) {
    Connect("CREATE TABLE t(a INTEGER); INSERT INTO t VALUES (1), (2);");
    EXPECT_TRUE(ExecuteQuery("UPDATE t SET a = a * 10"));
    EXPECT_EQ(ResultColumnCount(), 0);
    EXPECT_EQ(FetchNextRow(), FetchStatus::End);
    EXPECT_EQ(Rows("SELECT a FROM t ORDER BY a"),
              (std::vector<std::vector<std::string>>{{"10"}, {"20"}}));
}

TEST_F(DatabaseConnectionTest, FailedQueryKeepsItsErrorThroughLaterSuccess) {
    Connect("CREATE TABLE t(a INTEGER);");
    EXPECT_EQ(LastDatabaseError(), "");
    EXPECT_FALSE(ExecuteQuery("SELECT * FROM fehlende_tabelle"));
    const std::string first = LastDatabaseError();
    EXPECT_NE(first.find("fehlende_tabelle"), std::string::npos) << first;
    EXPECT_EQ(ResultColumnCount(), 0);
    EXPECT_EQ(FetchNextRow(), FetchStatus::End);

    EXPECT_EQ(Rows("SELECT 1"), (std::vector<std::vector<std::string>>{{"1"}}));
    EXPECT_EQ(LastDatabaseError(), first);

    EXPECT_FALSE(ExecuteQuery("SELEKT 2"));
    EXPECT_NE(LastDatabaseError(), first);
    EXPECT_FALSE(LastDatabaseError().empty());
    EXPECT_TRUE(dialogs.requests.empty());
}

TEST_F(DatabaseConnectionTest, EveryQueryStartsOnAFreshStatement) {
    Connect("CREATE TABLE t(a INTEGER); INSERT INTO t VALUES (1), (2), (3);");
    // The first result is left half read.
    ASSERT_TRUE(ExecuteQuery("SELECT a, a * 2 FROM t ORDER BY a"));
    ASSERT_EQ(FetchNextRow(), FetchStatus::Row);
    EXPECT_EQ(ColumnText(0), "1");

    EXPECT_EQ(Rows("SELECT a FROM t ORDER BY a DESC"),
              (std::vector<std::vector<std::string>>{{"3"}, {"2"}, {"1"}}));
    EXPECT_EQ(ResultColumnCount(), 1);
}

TEST_F(DatabaseConnectionTest, TextGoesOutWithItsLineBreaks) {
    Connect("CREATE TABLE t(a INTEGER); INSERT INTO t VALUES (1), (2);");
    EXPECT_EQ(Rows("Select a\nFrom t\r\nWhere a > 1"),
              (std::vector<std::vector<std::string>>{{"2"}}));
}

// A client-server source, for what SQLite does not check: the login.
class DatabaseConnectionServerTest : public testing::Workspace,
                                     public ::testing::WithParamInterface<testing::ServerKind> {
protected:
    void SetUp() override {
        Workspace::SetUp();
        std::string reason;
        if (!testing::ServerAvailable(GetParam(), reason)) {
            GTEST_SKIP() << reason;
        }
        ASSERT_TRUE(InitDatabaseEnvironment());
    }
    bool IsPostgres() const { return GetParam() == testing::ServerKind::Postgres; }
    // Fails to connect to `dsn` and returns the driver's reason.
    std::string FailedConnectDetail(const std::string& dsn) {
        Settings().DBName = dsn;
        EXPECT_FALSE(OpenDatabaseConnection());
        EXPECT_FALSE(Connected());
        EXPECT_EQ(OpenFailedText(), std::string(kOpenFailed) + dsn);
        return LastDatabaseError();
    }
};

INSTANTIATE_TEST_SUITE_P(Servers, DatabaseConnectionServerTest,
                         ::testing::Values(testing::ServerKind::Postgres,
                                           testing::ServerKind::MariaDB),
                         [](const auto& info) {
                             return info.param == testing::ServerKind::Postgres ? "Postgres"
                                                                                : "MariaDB";
                         });

TEST_P(DatabaseConnectionServerTest, EachFailureToConnectNamesItsReason) {
    testing::DatabaseServer server(GetParam());
    ASSERT_TRUE(server.Start()) << server.log;
    server.MakeSource("Server");
    Settings().DBUser = server.user;

    Settings().DBPassword = "falsch";
    const std::string wrong_password = FailedConnectDetail("Server");
    EXPECT_NE(wrong_password.find(IsPostgres() ? "password authentication failed"
                                               : "Access denied for user 'quarnel'"),
              std::string::npos)
        << wrong_password;
    EXPECT_EQ(wrong_password.find("falsch"), std::string::npos);

    Settings().DBPassword = server.password;
    ASSERT_TRUE(OpenDatabaseConnection());
    EXPECT_EQ(Rows("SELECT 'Straße'"), (std::vector<std::vector<std::string>>{{"Straße"}}));
    ASSERT_TRUE(CloseDatabaseConnection());

    server.Stop();
    const std::string stopped = FailedConnectDetail("Server");
    EXPECT_NE(stopped.find(server.Address()), std::string::npos) << stopped;

    const std::string unknown = FailedConnectDetail("Unbekannt");
    EXPECT_NE(unknown.find("Data source name not found"), std::string::npos) << unknown;

    EXPECT_NE(wrong_password, stopped);
    EXPECT_NE(stopped, unknown);
}

// The login kept in the data source serves where the settings leave it empty.
TEST_P(DatabaseConnectionServerTest, EmptyLoginTakesTheDataSourcesOwn) {
    testing::DatabaseServer server(GetParam());
    ASSERT_TRUE(server.Start()) << server.log;
    const std::string user_key = IsPostgres() ? "Username" : "User";
    server.MakeSource("Gespeichert",
                      user_key + " = " + server.user + "\nPassword = " + server.password + "\n");
    Settings().DBName = "Gespeichert";
    Settings().DBUser = "";
    Settings().DBPassword = "";
    ASSERT_TRUE(OpenDatabaseConnection()) << LastDatabaseError();
    EXPECT_EQ(Rows("SELECT 'Straße'"), (std::vector<std::vector<std::string>>{{"Straße"}}));
    EXPECT_TRUE(dialogs.requests.empty());
    ASSERT_TRUE(CloseDatabaseConnection());

    // A user given in the settings is the one that logs in.
    Settings().DBUser = "niemand";
    EXPECT_FALSE(OpenDatabaseConnection());
    EXPECT_NE(LastDatabaseError().find("niemand"), std::string::npos) << LastDatabaseError();
}

// A TCP port that accepts connections and never says a word. After a
// minute it gives up, so a connect without a timeout fails instead of
// hanging the test.
class SilentServer {
public:
    SilentServer() {
        testing::Shell(
            "perl -MIO::Socket::INET -e 'alarm 60; $s = IO::Socket::INET->new(LocalAddr => "
            "\"127.0.0.1\", LocalPort => 0, Listen => 16) or die; open(F, \">port.tmp\"); "
            "print F $s->sockport; close(F); rename(\"port.tmp\", \"port.txt\"); "
            "push(@held, $s->accept) while 1' >/dev/null 2>&1 & echo $! > silent.pid");
        testing::Eventually([] { return std::filesystem::exists("port.txt"); });
        port = testing::ReadBytes("port.txt");
    }
    ~SilentServer() { testing::Shell("kill $(cat silent.pid) 2>/dev/null"); }
    std::string port;
};

TEST_P(DatabaseConnectionServerTest, ServerThatNeverAnswersEndsAfterTheLoginTimeout) {
    SilentServer silent;
    ASSERT_FALSE(silent.port.empty());
    // The MariaDB driver bounds the wait for the server's greeting by its
    // own Conn_Timeout only, not by the login timeout the program sets.
    testing::AddDataSource("Stumm", IsPostgres() ? "Driver = PostgreSQL ANSI\nServername = "
                                                   "127.0.0.1\nDatabase = postgres\nPort = " +
                                                       silent.port
                                                 : "Driver = MariaDB Unicode\nServer = "
                                                   "127.0.0.1\nConn_Timeout = 2\nPort = " +
                                                       silent.port);
    Settings().DBUser = "quarnel";
    Settings().DBPassword = "egal";
    SetLoginTimeout(2);

    // The driver counts the timeout in whole seconds and may end it early,
    // so only the end is certain: it comes, with the driver's timeout
    // text, long before the usual timeout or the server's giving up.
    const auto start = std::chrono::steady_clock::now();
    const std::string detail = FailedConnectDetail("Stumm");
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_LT(waited, std::chrono::seconds(20));
    EXPECT_NE(detail.find(IsPostgres() ? "timeout" : "handshake"), std::string::npos) << detail;
}

}  // namespace
}  // namespace quarnel
