// The data the benchmarks share: the table of 100,000 rows of five text
// columns in SQLite (about 20 bytes a value), its bare ODBC fetch (the
// floor of every query figure), and a property store as saves of the
// message window leave it.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "config/key_value_file.h"
#include "config/settings.h"
#include "db/database_connection.h"
#include "db/result_set.h"
#include "records/property_store.h"

namespace quarnel::bench {

inline constexpr int kTableRows = 100000;
inline constexpr const char* kTableQuery = "SELECT a, b, c, d, e FROM t";

// The columns a to e of row x (1 to kTableRows): the text of one format,
// filled with a number made from x. The SQL and ColumnTexts use the same.
struct TableColumn {
    const char* format;
    const char* sql_number;
    int (*number)(int);
};
inline constexpr std::array<TableColumn, 5> kTableColumns{{
    {"Schlüssel %09d", "x", [](int x) { return x; }},
    {"Name Nummer %08d", "x", [](int x) { return x; }},
    {"Straße %011d", "x * 7", [](int x) { return x * 7; }},
    {"Ort und Land %07d", "x % 977", [](int x) { return x % 977; }},
    {"Bemerkung %010d", "x * 13", [](int x) { return x * 13; }},
}};

// The texts of row x as the database holds them: the key, then the values.
inline std::vector<std::string> TableRowTexts(int x) {
    std::vector<std::string> texts;
    for (const TableColumn& column : kTableColumns) {
        char text[64];
        std::snprintf(text, sizeof text, column.format, column.number(x));
        texts.emplace_back(text);
    }
    return texts;
}

inline bool ExecOrTell(const char* bench, const std::string& sql) {
    if (!ExecuteQuery(sql)) {
        std::fprintf(stderr, "%s: %s\n%s\n", bench, sql.c_str(), LastDatabaseError().c_str());
        return false;
    }
    return true;
}

// A SQLite data source `dsn` on `db_path`, written into dir/odbc.ini, which
// $ODBCINI then names; the table is made through the program's connection,
// which stays open.
inline bool MakeTable(const char* bench, const std::filesystem::path& dir, const char* dsn,
                      const std::filesystem::path& db_path) {
    const auto ini = dir / "odbc.ini";
    std::ofstream(ini) << "[" << dsn << "]\nDriver = SQLite3\nDatabase = " << db_path.string()
                       << "\n";
    setenv("ODBCINI", ini.c_str(), 1);
    Settings().DBName = dsn;
    if (!InitDatabaseEnvironment() || !OpenDatabaseConnection()) {
        return false;
    }
    std::string select;
    for (const TableColumn& column : kTableColumns) {
        select += std::string(select.empty() ? "" : ", ") + "printf('" + column.format + "', " +
                  column.sql_number + ")";
    }
    return ExecOrTell(bench, "CREATE TABLE t (a TEXT, b TEXT, c TEXT, d TEXT, e TEXT)") &&
           ExecOrTell(bench,
                      "INSERT INTO t WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                      "FROM n WHERE x < " +
                          std::to_string(kTableRows) + ") SELECT " + select + " FROM n");
}

// The driver's share of a query's work: every value fetched as text and
// dropped, on a connection of its own. The number of rows, -1 on failure.
inline long BareFetch(const char* dsn, const char* query) {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    std::string name = dsn;
    if (!SQL_SUCCEEDED(SQLConnect(dbc, reinterpret_cast<SQLCHAR*>(name.data()), SQL_NTS, nullptr, 0,
                                  nullptr, 0))) {
        return -1;
    }
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    std::string sql = query;
    long rows = -1;
    if (SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS))) {
        SQLSMALLINT columns = 0;
        SQLNumResultCols(stmt, &columns);
        std::array<char, 4097> buffer{};
        rows = 0;
        while (SQL_SUCCEEDED(SQLFetch(stmt))) {
            for (SQLUSMALLINT column = 1; column <= columns; ++column) {
                SQLLEN indicator = 0;
                SQLGetData(stmt, column, SQL_C_CHAR, buffer.data(), buffer.size(), &indicator);
            }
            ++rows;
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return rows;
}

// "Quarnel-Property.txt" in the current folder as saves of the message
// window leave it: `records` records with their seven keys, named by
// key_of(record) and showing the two values of values_of(record). Of them
// a tenth are deleted, a seventh inactive, a fifth past their date (on any
// day after 01.06.2020), a third shown only when changed and a sixth
// unchanged since their save.
inline bool WriteStore(int records, const std::function<std::string(int)>& key_of,
                       const std::function<std::vector<std::string>(int)>& values_of) {
    if (!CreateKeyValueFile(kPropertyStoreName, 0644, GroupMatch::Exact)) {
        return false;
    }
    for (int record = 0; record < records; ++record) {
        const std::vector<std::string> values = values_of(record);
        SelectGroup(key_of(record));
        WriteValue("Field0", values.size() > 0 ? values[0] : "");
        WriteValue("Field1", values.size() > 1 ? values[1] : "");
        WriteValue("Deleted", record % 10 == 0 ? "1" : "0");
        WriteValue("NoNotification", record % 7 == 0 ? "1" : "0");
        WriteValue("VisibleTill", record % 5 == 0 ? "01.06.2020" : kUnlimitedVisibleTillText);
        WriteValue("IfChanged", record % 3 == 0 ? "1" : "0");
        WriteValue("Checksum", FormatInteger(record % 6 == 0 ? ComputedChecksumOf(values) : 0));
    }
    return CloseKeyValueFile();
}

}  // namespace quarnel::bench
