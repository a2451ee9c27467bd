/*
 * Mirrors the database connection in the main window and wraps the database calls so that each
 * failure shows an error box. ShowConnectionState asks Connected() afresh, so it can follow any
 * change; each OrTell function returns the database call's own result.
 */
#include "ui/connection_state.h"

#include <string>

#include "config/settings.h"
#include "core/ids.h"
#include "core/status_line.h"
#include "db/database_connection.h"
#include "platform/toolkit.h"

namespace quarnel {

namespace {

namespace p = platform;

// The detail is empty unless given; only a failed open passes LastDatabaseError.
void ShowError(const std::string& text, const std::string& detail = "") {
    p::ShowMessageBox(p::MessageIcon::Error, p::MessageButtons::Ok, text, detail);
}

}  // namespace

void ShowConnectionState() {
    const bool connected = Connected();
    SetStatusLine(p::kMainWindow, kStatusIdentity, Settings().DBName + "     ");
    SetStatusLine(p::kMainWindow, kStatusMessage,
                  connected ? "Zur Datenbank verbunden" : kNoConnectionText);
    p::SetStatusIcon(p::kMainWindow, kStatusIdentity,
                     connected ? kImageLampConnected : kImageLampOff);
    // The menu check mark follows the connection state.
    p::SetMenuItemChecked(p::kMainWindow, kMenuConnection, connected);
}

bool InitDatabaseEnvironmentOrTell() {
    if (!InitDatabaseEnvironment()) {
        ShowError(kEnvironmentFailedText);
        return false;
    }
    return true;
}

bool OpenDatabaseConnectionOrTell() {
    if (!OpenDatabaseConnection()) {
        ShowError(OpenFailedText(), LastDatabaseError());
        return false;
    }
    return true;
}

bool CloseDatabaseConnectionOrTell() {
    if (!CloseDatabaseConnection()) {
        ShowError(kCloseFailedText);
        return false;
    }
    return true;
}

void ToggleConnection() {
    // Open or close is chosen by the present state, and the window is refreshed even after a
    // failed call and its error box.
    if (Connected()) {
        CloseDatabaseConnectionOrTell();
    } else {
        OpenDatabaseConnectionOrTell();
    }
    ShowConnectionState();
}

}  // namespace quarnel
