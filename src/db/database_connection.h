// The one ODBC connection: environment, connect and disconnect, the
// connection toggle, and one statement at a time with its values as text.
#pragma once

#include <cstdint>
#include <functional>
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

inline constexpr const char* kEnvironmentFailedText =
    "Die Datenbankumgebung kann nicht initialisiert werden (ODBC v3 oder besser wird benötigt)";
inline constexpr const char* kOpenFailedText =
    "Die Datenbankverbindung kann nicht geöffnet werden: ";
inline constexpr const char* kCloseFailedText =
    "Die Datenbankverbindung kann nicht geschlossen werden";

// False when the driver manager offers no ODBC 3 (kEnvironmentFailedText).
bool InitDatabaseEnvironment();
// On failure OpenFailedText says which source and LastDatabaseError why.
// Opening and closing are the user's choice: a connection lost before is no
// longer taken up again on its own.
bool OpenDatabaseConnection();
// False (kCloseFailedText) when no connection was open.
bool CloseDatabaseConnection();

// What a caller that waits for the driver answers each time it is asked.
enum class DriverWait {
    GoOn,
    // Ask the driver to cancel; the call ends when the driver gives up.
    Cancel,
    // Stop waiting even though the driver has not given up (for a process
    // that ends right after); the connection is unusable from then on.
    Abandon,
};
// Asked about every kDriverWaitTickMs while a driver call runs: the call
// runs on a worker thread, so the caller's thread stays free for painting
// and input. The program's own state is touched by the caller's thread only.
using DriverWaiter = std::function<DriverWait()>;
inline constexpr int kDriverWaitTickMs = 15;

// Without a waiter the statement runs on the calling thread. A `max_rows`
// above 0 lets the driver stop producing rows after that many, so that the
// work of a run follows the rows it keeps rather than the rows that match.
bool ExecuteQuery(const std::string& sql, const DriverWaiter& waiter = {},
                  std::int64_t max_rows = 0);
int ResultColumnCount();
std::string ResultColumnName(int column);
// The end of the data and a failed fetch are told apart: a fetch that fails
// leaves its reason in LastDatabaseError.
enum class FetchStatus { Row, End, Failed };
FetchStatus FetchNextRow();
std::string ColumnText(int column);
// ColumnText into a string the caller keeps, so a row loop allocates nothing;
// false (the reason in LastDatabaseError) when the driver could not deliver it.
bool ReadColumnText(int column, std::string& text);
std::string LastDatabaseError();
// The last failure said that the server or the link to it is gone (SQLSTATE
// class 08, a server shutting down, or the driver's own dead-connection flag).
bool LastErrorLostConnection();
// Frees a connection that the last failure showed to be gone, so that the
// lamp and menu show it and the next run can connect anew.
void DropLostConnection();
// True from DropLostConnection until a connection opens again.
bool ConnectionLost();
// Connects once more after a loss without a message box; the driver's
// reason is in LastDatabaseError. The login runs under `waiter` as a
// statement does.
bool ReconnectDatabase(const DriverWaiter& waiter = {});
// Whether the data source, user or password in force differ from those the
// last connect was tried with (before any: empty ones).
bool ConnectionSettingsChanged();
// A driver call was left running after a cancel (see DriverWait::Abandon).
bool ConnectionAbandoned();
// kOpenFailedText with the data source's name.
std::string OpenFailedText();
// OpenFailedText and, in brackets, the driver's reason when it gave one.
std::string ConnectFailedText();
// Ends the current statement's result: a driver may hold all its rows until then.
void CloseQueryResult();

}  // namespace quarnel
