#include "db/database_connection.h"

#include <sql.h>
#include <sqlext.h>

#include <array>
#include <cstring>

#include "config/settings.h"
#include "core/ids.h"
#include "core/status_line.h"
#include "platform/toolkit.h"

namespace quarnel {

struct DatabaseConnection {
    SQLHENV environment = SQL_NULL_HENV;
    SQLHDBC connection = SQL_NULL_HDBC;
    SQLHSTMT statement = SQL_NULL_HSTMT;
    int connected = 0;
    std::string last_error;
    int login_timeout = kLoginTimeoutSeconds;
};

namespace {

DatabaseConnection g_db;

constexpr std::size_t kErrorBufferBytes = 8192;
constexpr std::size_t kNameBufferBytes = 4096;
constexpr std::size_t kChunkBytes = 4096;

constexpr const char* kEnvironmentFailedText =
    "Die Datenbankumgebung kann nicht initialisiert werden (ODBC v3 oder besser wird benötigt)";
constexpr const char* kOpenFailedText = "Die Datenbankverbindung kann nicht geöffnet werden: ";
constexpr const char* kCloseFailedText = "Die Datenbankverbindung kann nicht geschlossen werden";

bool Succeeded(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

void ShowError(const std::string& text, const std::string& detail = "") {
    platform::ShowMessageBox(platform::MessageIcon::Error, platform::MessageButtons::Ok, text,
                             detail);
}

// Drops a multi-byte UTF-8 sequence that a byte limit left incomplete at the end.
void DropCutSequence(std::string& text) {
    std::size_t lead = text.size();
    std::size_t followers = 0;
    while (lead > 0 && followers < 4 &&
           (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) {
        --lead;
        ++followers;
    }
    if (lead == 0) {
        return;
    }
    const auto first = static_cast<unsigned char>(text[lead - 1]);
    std::size_t length = 1;
    if ((first & 0xE0) == 0xC0) {
        length = 2;
    } else if ((first & 0xF0) == 0xE0) {
        length = 3;
    } else if ((first & 0xF8) == 0xF0) {
        length = 4;
    }
    if (length > 1 && followers + 1 < length) {
        text.resize(lead - 1);
    }
}

// Text of a driver buffer filled up to its terminator, at most `limit` bytes.
std::string BufferText(const SQLCHAR* buffer, std::size_t limit) {
    const auto* text = reinterpret_cast<const char*>(buffer);
    const std::size_t length = strnlen(text, limit);
    std::string result(text, length);
    if (length == limit) {
        DropCutSequence(result);
    }
    return result;
}

void RecordDiagnostics(SQLSMALLINT handle_type, SQLHANDLE handle) {
    std::array<SQLCHAR, kErrorBufferBytes> buffer{};
    SQLSMALLINT length = 0;
    const SQLRETURN rc = SQLGetDiagField(handle_type, handle, 1, SQL_DIAG_MESSAGE_TEXT,
                                         buffer.data(), kErrorBufferBytes, &length);
    g_db.last_error = Succeeded(rc) ? BufferText(buffer.data(), kErrorBufferBytes - 1) : "";
}

void FreeStatement() {
    if (g_db.statement != SQL_NULL_HSTMT) {
        SQLFreeHandle(SQL_HANDLE_STMT, g_db.statement);
        g_db.statement = SQL_NULL_HSTMT;
    }
}

void ReportConnectionState() {
    const ProgramSettings& settings = Settings();
    const bool connected = g_db.connected == 1;
    SetStatusLine(platform::kMainWindow, kStatusIdentity, settings.DBName + "     ");
    SetStatusLine(platform::kMainWindow, kStatusMessage,
                  connected ? "Zur Datenbank verbunden" : kNoConnectionText);
    platform::SetStatusIcon(platform::kMainWindow, kStatusIdentity,
                            connected ? kImageLampConnected : kImageLampOff);
    platform::SetMenuItemChecked(platform::kMainWindow, kMenuConnection, connected);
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
            ShowError(kEnvironmentFailedText);
            return false;
        }
        if (SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION,
                          reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3),
                          SQL_IS_INTEGER) != SQL_SUCCESS) {
            SQLFreeHandle(SQL_HANDLE_ENV, environment);
            ShowError(kEnvironmentFailedText);
            return false;
        }
        g_db.environment = environment;
    }
    return true;
}

bool OpenDatabaseConnection() {
    // An open connection stays as it is rather than leaking its handles.
    if (g_db.connection != SQL_NULL_HDBC) {
        return true;
    }
    const ProgramSettings& settings = Settings();
    SQLHDBC connection = SQL_NULL_HDBC;
    if (g_db.environment == SQL_NULL_HENV ||
        SQLAllocHandle(SQL_HANDLE_DBC, g_db.environment, &connection) != SQL_SUCCESS) {
        ShowError(kOpenFailedText + settings.DBName);
        return false;
    }
    // A server that never answers would otherwise hold the window, and the
    // instance lock with it, for as long as the network lets the call hang.
    // A driver without the attribute connects as before.
    SQLSetConnectAttr(connection, SQL_ATTR_LOGIN_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(g_db.login_timeout)),
                      SQL_IS_UINTEGER);
    // The driver manager takes the texts as unsigned bytes but does not write them.
    auto bytes = [](const std::string& text) {
        return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str()));
    };
    const SQLRETURN rc =
        SQLConnect(connection, bytes(settings.DBName), SQL_NTS, bytes(settings.DBUser), SQL_NTS,
                   bytes(settings.DBPassword), SQL_NTS);
    SQLHSTMT statement = SQL_NULL_HSTMT;
    bool opened = Succeeded(rc);
    // Only this attempt's diagnostic says why: an older one would mislead.
    std::string detail;
    if (!opened) {
        RecordDiagnostics(SQL_HANDLE_DBC, connection);
        detail = g_db.last_error;
    } else if (SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement) != SQL_SUCCESS) {
        opened = false;
    }
    if (!opened) {
        SQLDisconnect(connection);
        SQLFreeHandle(SQL_HANDLE_DBC, connection);
        ShowError(kOpenFailedText + settings.DBName, detail);
        return false;
    }
    g_db.connection = connection;
    g_db.statement = statement;
    g_db.connected = 1;
    return true;
}

bool CloseDatabaseConnection() {
    if (g_db.connection == SQL_NULL_HDBC) {
        ShowError(kCloseFailedText);
        return false;
    }
    FreeStatement();
    SQLDisconnect(g_db.connection);
    SQLFreeHandle(SQL_HANDLE_DBC, g_db.connection);
    g_db.connection = SQL_NULL_HDBC;
    g_db.connected = 0;
    return true;
}

void ToggleConnection() {
    if (g_db.connected == 0) {
        g_db.connected = OpenDatabaseConnection() ? 1 : 0;
    } else {
        g_db.connected = CloseDatabaseConnection() ? 0 : 1;
    }
    ReportConnectionState();
}

bool ExecuteQuery(const std::string& sql) {
    if (g_db.connection == SQL_NULL_HDBC) {
        return false;
    }
    FreeStatement();
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (SQLAllocHandle(SQL_HANDLE_STMT, g_db.connection, &statement) != SQL_SUCCESS) {
        RecordDiagnostics(SQL_HANDLE_DBC, g_db.connection);
        return false;
    }
    g_db.statement = statement;
    // A driver that offers another cursor type runs the query on that one.
    SQLSetStmtAttr(statement, SQL_ATTR_CURSOR_TYPE,
                   reinterpret_cast<SQLPOINTER>(SQL_CURSOR_DYNAMIC), SQL_IS_UINTEGER);
    const SQLRETURN rc =
        SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.data())),
                      static_cast<SQLINTEGER>(sql.size()));
    if (!Succeeded(rc)) {
        RecordDiagnostics(SQL_HANDLE_STMT, statement);
        return false;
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

bool FetchNextRow() {
    return g_db.statement != SQL_NULL_HSTMT && Succeeded(SQLFetch(g_db.statement));
}

void ReadColumnText(int column, std::string& text) {
    text.clear();
    if (g_db.statement == SQL_NULL_HSTMT) {
        return;
    }
    // Not zeroed: the driver ends what it writes with a NUL, and zeroing 4 KiB per
    // value cost a fifth of a result file write.
    std::array<char, kChunkBytes + 1> chunk;
    SQLLEN first_total = SQL_NO_TOTAL;
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(g_db.statement, static_cast<SQLUSMALLINT>(column + 1),
                                        SQL_C_CHAR, chunk.data(), chunk.size(), &indicator);
        if (!Succeeded(rc)) {
            return;
        }
        if (indicator == SQL_NULL_DATA) {
            text.clear();
            return;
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
            return;
        }
        text.append(chunk.data(), kChunkBytes);
        if (text.size() == kChunkBytes) {
            first_total = indicator;
        }
        // A driver that does not move on through the value would repeat it forever.
        if (first_total != SQL_NO_TOTAL && static_cast<SQLLEN>(text.size()) >= first_total) {
            return;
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
