// The one ODBC connection: environment, connect and disconnect, the
// connection toggle, and one statement at a time with its values as text.
#pragma once

#include <string>

namespace quarnel {

struct DatabaseConnection;
bool Connected();

bool InitDatabaseEnvironment();
bool OpenDatabaseConnection();
bool CloseDatabaseConnection();
void ToggleConnection();

bool ExecuteQuery(const std::string& sql);
int ResultColumnCount();
std::string ResultColumnName(int column);
bool FetchNextRow();
std::string ColumnText(int column);
std::string LastDatabaseError();
// Ends the current statement's result: a driver may hold all its rows until then.
void CloseQueryResult();

}  // namespace quarnel
