#include "db/database_connection.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include "config/settings.h"
#include "platform/os.h"
#include "platform/utf8.h"

namespace quarnel {

struct DatabaseConnection {
    SQLHENV environment = SQL_NULL_HENV;
    SQLHDBC connection = SQL_NULL_HDBC;
    SQLHSTMT statement = SQL_NULL_HSTMT;
    int connected = 0;
    // The last failure showed the server gone; the handles are freed.
    bool lost = false;
    // A driver call was left running on its worker: no handle may be used again.
    bool abandoned = false;
    std::string last_error;
    std::string last_state;  // SQLSTATE of last_error
    // Columns of the executed statement's result; 0 for one without rows.
    SQLSMALLINT result_columns = 0;
    int login_timeout = kLoginTimeoutSeconds;
    // The driver reads results through a server-side cursor in blocks.
    bool cursor_fetch = false;
    // What the last connect was tried with: the settings may change since.
    std::string tried_name;
    std::string tried_user;
    std::string tried_password;
};

namespace {

DatabaseConnection g_db;

constexpr std::size_t kErrorBufferBytes = 8192;
constexpr std::size_t kNameBufferBytes = 4096;
constexpr std::size_t kChunkBytes = 4096;

bool Succeeded(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// Text of a driver buffer filled up to its terminator, at most `limit` bytes.
std::string BufferText(const SQLCHAR* buffer, std::size_t limit) {
    const auto* text = reinterpret_cast<const char*>(buffer);
    const std::size_t length = strnlen(text, limit);
    std::string result(text, length);
    if (length == limit) {
        platform::DropCutSequence(result);
    }
    return result;
}

void RecordDiagnostics(SQLSMALLINT handle_type, SQLHANDLE handle) {
    std::array<SQLCHAR, kErrorBufferBytes> buffer{};
    SQLSMALLINT length = 0;
    const SQLRETURN rc = SQLGetDiagField(handle_type, handle, 1, SQL_DIAG_MESSAGE_TEXT,
                                         buffer.data(), kErrorBufferBytes, &length);
    g_db.last_error = Succeeded(rc) ? BufferText(buffer.data(), kErrorBufferBytes - 1) : "";
    std::array<SQLCHAR, 6> state{};
    const SQLRETURN state_rc = SQLGetDiagField(handle_type, handle, 1, SQL_DIAG_SQLSTATE,
                                               state.data(), state.size(), &length);
    g_db.last_state = Succeeded(state_rc) ? BufferText(state.data(), state.size() - 1) : "";
}

// A failure without the driver's word on it still reads as one.
void RecordFailure(const std::string& text) {
    g_db.last_error = text;
    g_db.last_state.clear();
}

struct DriverCall {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    SQLRETURN rc = SQL_ERROR;
};

// Runs `call` on a worker while `waiter` is asked on this thread; `cancel`
// runs under the call's lock, so never after the call has ended, and at
// most once. The call must own everything it uses: after an abandon it
// outlives this frame.
SQLRETURN CallUnderWaiter(std::function<SQLRETURN()> call, const DriverWaiter& waiter,
                          const std::function<void()>& cancel) {
    if (!waiter) {
        return call();
    }
    static const bool one_arena = [] {
        platform::ShareMainMemoryArena();
        return true;
    }();
    (void)one_arena;
    auto shared = std::make_shared<DriverCall>();
    std::thread worker([shared, call = std::move(call)] {
        const SQLRETURN rc = call();
        const std::lock_guard lock(shared->mutex);
        shared->rc = rc;
        shared->done = true;
        shared->finished.notify_all();
    });
    bool cancelled = false;
    std::unique_lock lock(shared->mutex);
    while (!shared->finished.wait_for(lock, std::chrono::milliseconds(kDriverWaitTickMs),
                                      [&] { return shared->done; })) {
        lock.unlock();
        const DriverWait answer = waiter();
        lock.lock();
        if (shared->done) {
            break;
        }
        if (answer == DriverWait::Cancel && !cancelled) {
            cancelled = true;
            if (cancel) {
                cancel();
            }
        } else if (answer == DriverWait::Abandon) {
            lock.unlock();
            worker.detach();
            g_db.abandoned = true;
            return SQL_ERROR;
        }
    }
    const SQLRETURN rc = shared->rc;
    lock.unlock();
    worker.join();
    return rc;
}

// psqlODBC's own connection attributes (its header is not installed).
constexpr SQLINTEGER kPgUseDeclareFetch = 65539;
constexpr SQLINTEGER kPgFetchRows = 65541;
// psqlODBC's own block size, for statements without a row limit.
constexpr std::int64_t kPgDefaultFetchRows = 100;

// psqlODBC reads a whole result into memory at execute unless it reads it
// through a server-side cursor; other drivers are left as they are.
bool UseCursorFetchWhereOffered(SQLHDBC connection) {
    std::array<SQLCHAR, kNameBufferBytes> driver{};
    SQLSMALLINT length = 0;
    if (!Succeeded(
            SQLGetInfo(connection, SQL_DRIVER_NAME, driver.data(), kNameBufferBytes, &length)) ||
        !BufferText(driver.data(), kNameBufferBytes - 1).starts_with("psqlodbc")) {
        return false;
    }
    return Succeeded(SQLSetConnectAttr(connection, kPgUseDeclareFetch,
                                       reinterpret_cast<SQLPOINTER>(SQLLEN{1}), SQL_IS_INTEGER));
}

// The cursor's first block comes with the execute, which runs under the
// caller's waiter: a block as large as the row limit keeps the whole work
// of a limited run there, where a stop and the time limit reach it.
void SetCursorBlockRows(std::int64_t max_rows) {
    const std::int64_t rows =
        max_rows > 0 ? std::min<std::int64_t>(max_rows, std::numeric_limits<SQLINTEGER>::max())
                     : kPgDefaultFetchRows;
    SQLSetConnectAttr(g_db.connection, kPgFetchRows,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(rows)), SQL_IS_INTEGER);
}

void FreeStatement() {
    if (g_db.statement != SQL_NULL_HSTMT) {
        SQLFreeHandle(SQL_HANDLE_STMT, g_db.statement);
        g_db.statement = SQL_NULL_HSTMT;
    }
}

}  // namespace

bool Connected() {
    return g_db.connected == 1;
}

void SetLoginTimeout(int seconds) {
    g_db.login_timeout = seconds;
}

bool InitDatabaseEnvironment() {
    if (g_db.environment == SQL_NULL_HENV) {
        SQLHENV environment = SQL_NULL_HENV;
        if (SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment) != SQL_SUCCESS) {
            return false;
        }
        if (SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION,
                          reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3),
                          SQL_IS_INTEGER) != SQL_SUCCESS) {
            SQLFreeHandle(SQL_HANDLE_ENV, environment);
            return false;
        }
        g_db.environment = environment;
    }
    return true;
}

namespace {

// Connects with the stored data source; on failure the driver's reason is
// in last_error (empty when it gave none).
bool Connect(const DriverWaiter& waiter) {
    if (g_db.abandoned) {
        RecordFailure(kNoConnectionText);
        return false;
    }
    const ProgramSettings& settings = Settings();
    g_db.tried_name = settings.DBName;
    g_db.tried_user = settings.DBUser;
    g_db.tried_password = settings.DBPassword;
    SQLHDBC connection = SQL_NULL_HDBC;
    if (g_db.environment == SQL_NULL_HENV ||
        SQLAllocHandle(SQL_HANDLE_DBC, g_db.environment, &connection) != SQL_SUCCESS) {
        RecordFailure("");
        return false;
    }
    // A server that never answers would otherwise hold the window, and the
    // instance lock with it, for as long as the network lets the call hang.
    // A driver without the attribute connects as before.
    SQLSetConnectAttr(connection, SQL_ATTR_LOGIN_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(g_db.login_timeout)),
                      SQL_IS_UINTEGER);
    // The worker keeps its own copies: it may outlive this call.
    auto call = [connection, name = settings.DBName, user = settings.DBUser,
                 password = settings.DBPassword]() mutable {
        // The driver manager takes the texts as unsigned bytes but does not write them.
        auto bytes = [](std::string& text) { return reinterpret_cast<SQLCHAR*>(text.data()); };
        // An empty login is none, so that the data source's own serves: some
        // drivers take an empty text as given and log in as the system user.
        auto given = [&bytes](std::string& text) { return text.empty() ? nullptr : bytes(text); };
        return SQLConnect(connection, bytes(name), SQL_NTS, given(user), SQL_NTS, given(password),
                          SQL_NTS);
    };
    const SQLRETURN rc = CallUnderWaiter(call, waiter, {});
    if (g_db.abandoned) {
        RecordFailure(kNoConnectionText);
        return false;
    }
    SQLHSTMT statement = SQL_NULL_HSTMT;
    bool opened = Succeeded(rc);
    // Only this attempt's diagnostic says why: an older one would mislead.
    if (!opened) {
        RecordDiagnostics(SQL_HANDLE_DBC, connection);
    } else if (SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement) != SQL_SUCCESS) {
        RecordFailure("");
        opened = false;
    }
    if (!opened) {
        SQLDisconnect(connection);
        SQLFreeHandle(SQL_HANDLE_DBC, connection);
        return false;
    }
    g_db.cursor_fetch = UseCursorFetchWhereOffered(connection);
    g_db.connection = connection;
    g_db.statement = statement;
    g_db.connected = 1;
    g_db.lost = false;
    return true;
}

void FreeConnection() {
    FreeStatement();
    SQLDisconnect(g_db.connection);
    SQLFreeHandle(SQL_HANDLE_DBC, g_db.connection);
    g_db.connection = SQL_NULL_HDBC;
    g_db.connected = 0;
}

}  // namespace

bool OpenDatabaseConnection() {
    // An open connection stays as it is rather than leaking its handles.
    if (g_db.connection != SQL_NULL_HDBC) {
        return true;
    }
    // Chosen by hand: a run after a failed open does not connect on its own.
    g_db.lost = false;
    return Connect({});
}

bool ConnectionSettingsChanged() {
    const ProgramSettings& settings = Settings();
    return settings.DBName != g_db.tried_name || settings.DBUser != g_db.tried_user ||
           settings.DBPassword != g_db.tried_password;
}

bool ConnectionAbandoned() {
    return g_db.abandoned;
}

std::string OpenFailedText() {
    return kOpenFailedText + Settings().DBName;
}

std::string ConnectFailedText() {
    std::string text = OpenFailedText();
    if (!g_db.last_error.empty()) {
        text += " (" + g_db.last_error + ")";
    }
    return text;
}

bool ReconnectDatabase(const DriverWaiter& waiter) {
    if (g_db.connection != SQL_NULL_HDBC) {
        return true;
    }
    return Connect(waiter);
}

bool CloseDatabaseConnection() {
    g_db.lost = false;
    if (g_db.connection == SQL_NULL_HDBC) {
        return false;
    }
    // A worker may still be inside the driver with these handles.
    if (g_db.abandoned) {
        g_db.connected = 0;
        return true;
    }
    FreeConnection();
    return true;
}

bool LastErrorLostConnection() {
    const std::string& state = g_db.last_state;
    // 57P01 and 57P02: the server ends every session as it shuts down.
    if (state.starts_with("08") || state == "57P01" || state == "57P02") {
        return true;
    }
    SQLUINTEGER dead = SQL_CD_FALSE;
    return g_db.connection != SQL_NULL_HDBC && !g_db.abandoned &&
           Succeeded(
               SQLGetConnectAttr(g_db.connection, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
           dead == SQL_CD_TRUE;
}

void DropLostConnection() {
    if (g_db.connection != SQL_NULL_HDBC && !g_db.abandoned) {
        FreeConnection();
    }
    g_db.connected = 0;
    g_db.lost = true;
}

bool ConnectionLost() {
    return g_db.lost;
}

bool ExecuteQuery(const std::string& sql, const DriverWaiter& waiter, std::int64_t max_rows) {
    if (g_db.connection == SQL_NULL_HDBC || g_db.abandoned) {
        return false;
    }
    FreeStatement();
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (SQLAllocHandle(SQL_HANDLE_STMT, g_db.connection, &statement) != SQL_SUCCESS) {
        RecordDiagnostics(SQL_HANDLE_DBC, g_db.connection);
        return false;
    }
    g_db.statement = statement;
    g_db.result_columns = 0;
    if (g_db.cursor_fetch) {
        SetCursorBlockRows(max_rows);
    }
    // A driver that offers another cursor type runs the query on that one.
    SQLSetStmtAttr(statement, SQL_ATTR_CURSOR_TYPE,
                   reinterpret_cast<SQLPOINTER>(SQL_CURSOR_DYNAMIC), SQL_IS_UINTEGER);
    // SQLite's driver, too, reads every row at execute unless told the limit.
    if (max_rows > 0) {
        SQLSetStmtAttr(statement, SQL_ATTR_MAX_ROWS,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(max_rows)),
                       SQL_IS_UINTEGER);
    }
    auto call = [statement, sql] {
        return SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.data())),
                             static_cast<SQLINTEGER>(sql.size()));
    };
    // ODBC lets another thread cancel a statement that is executing.
    const SQLRETURN rc = CallUnderWaiter(call, waiter, [statement] { SQLCancel(statement); });
    if (g_db.abandoned) {
        g_db.statement = SQL_NULL_HSTMT;
        RecordFailure("");
        return false;
    }
    if (!Succeeded(rc)) {
        RecordDiagnostics(SQL_HANDLE_STMT, statement);
        return false;
    }
    if (SQLNumResultCols(statement, &g_db.result_columns) != SQL_SUCCESS) {
        g_db.result_columns = 0;
    }
    return true;
}

int ResultColumnCount() {
    SQLSMALLINT count = 0;
    if (g_db.statement == SQL_NULL_HSTMT ||
        SQLNumResultCols(g_db.statement, &count) != SQL_SUCCESS) {
        return 0;
    }
    return count;
}

std::string ResultColumnName(int column) {
    std::array<SQLCHAR, kNameBufferBytes> name{};
    SQLSMALLINT length = 0;
    SQLSMALLINT type = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    SQLSMALLINT nullable = 0;
    if (g_db.statement == SQL_NULL_HSTMT ||
        !Succeeded(SQLDescribeCol(g_db.statement, static_cast<SQLUSMALLINT>(column + 1),
                                  name.data(), kNameBufferBytes, &length, &type, &size, &digits,
                                  &nullable))) {
        return "";
    }
    return BufferText(name.data(), kNameBufferBytes - 1);
}

FetchStatus FetchNextRow() {
    // A statement without a result set (an UPDATE) has no rows to fetch:
    // that is its end, not a failure.
    if (g_db.statement == SQL_NULL_HSTMT || g_db.result_columns == 0) {
        return FetchStatus::End;
    }
    const SQLRETURN rc = SQLFetch(g_db.statement);
    if (Succeeded(rc)) {
        return FetchStatus::Row;
    }
    if (rc == SQL_NO_DATA) {
        return FetchStatus::End;
    }
    RecordDiagnostics(SQL_HANDLE_STMT, g_db.statement);
    return FetchStatus::Failed;
}

bool ReadColumnText(int column, std::string& text) {
    text.clear();
    if (g_db.statement == SQL_NULL_HSTMT) {
        return true;
    }
    // Not zeroed: the driver ends what it writes with a NUL, and zeroing 4 KiB per
    // value cost a fifth of a result file write.
    std::array<char, kChunkBytes + 1> chunk;
    SQLLEN first_total = SQL_NO_TOTAL;
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(g_db.statement, static_cast<SQLUSMALLINT>(column + 1),
                                        SQL_C_CHAR, chunk.data(), chunk.size(), &indicator);
        // No more data: the whole value has been read.
        if (rc == SQL_NO_DATA) {
            return true;
        }
        if (!Succeeded(rc)) {
            RecordDiagnostics(SQL_HANDLE_STMT, g_db.statement);
            return false;
        }
        if (indicator == SQL_NULL_DATA) {
            text.clear();
            return true;
        }
        // Only a value longer than the chunk is cut; a warning of another
        // kind comes with the whole rest of the value.
        const bool cut =
            rc == SQL_SUCCESS_WITH_INFO &&
            (indicator == SQL_NO_TOTAL || indicator > static_cast<SQLLEN>(kChunkBytes));
        if (!cut) {
            const bool counted = indicator >= 0 && indicator <= static_cast<SQLLEN>(kChunkBytes);
            text.append(chunk.data(), counted ? static_cast<std::size_t>(indicator)
                                              : strnlen(chunk.data(), kChunkBytes));
            return true;
        }
        text.append(chunk.data(), kChunkBytes);
        if (text.size() == kChunkBytes) {
            first_total = indicator;
        }
        // A driver that does not move on through the value would repeat it forever.
        if (first_total != SQL_NO_TOTAL && static_cast<SQLLEN>(text.size()) >= first_total) {
            return true;
        }
    }
}

std::string ColumnText(int column) {
    std::string text;
    ReadColumnText(column, text);
    return text;
}

std::string LastDatabaseError() {
    return g_db.last_error;
}

void CloseQueryResult() {
    if (g_db.statement != SQL_NULL_HSTMT) {
        SQLFreeStmt(g_db.statement, SQL_CLOSE);
    }
}

}  // namespace quarnel
