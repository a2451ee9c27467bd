// The one ODBC connection: environment, connect and disconnect, the
// connection toggle, and one statement at a time with its values as text.
#pragma once

#include <string>

namespace quarnel {

struct DatabaseConnection;
bool Connected();
inline constexpr const char* kNoConnectionText = "Keine Datenbankverbindung!";

// How long a connect waits for a server that does not answer, where the
// driver honours it.
inline constexpr int kLoginTimeoutSeconds = 30;
// Tests shorten the wait.
void SetLoginTimeout(int seconds);

bool InitDatabaseEnvironment();
// On failure the message box carries the driver's diagnostic as its detail.
bool OpenDatabaseConnection();
bool CloseDatabaseConnection();
void ToggleConnection();

bool ExecuteQuery(const std::string& sql);
int ResultColumnCount();
std::string ResultColumnName(int column);
bool FetchNextRow();
std::string ColumnText(int column);
// ColumnText into a string the caller keeps, so a row loop allocates nothing.
void ReadColumnText(int column, std::string& text);
std::string LastDatabaseError();
// Ends the current statement's result: a driver may hold all its rows until then.
void CloseQueryResult();

}  // namespace quarnel
