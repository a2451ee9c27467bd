// The connection as the user sees it: lamp, check mark and status of the
// main window, and the boxes that tell why it could not be had.
#pragma once

namespace quarnel {

// Lamp, check mark and status of the main window after the connection
// state changed.
void ShowConnectionState();
// Each as its database function, with the box that tells a failure.
bool InitDatabaseEnvironmentOrTell();
bool OpenDatabaseConnectionOrTell();
bool CloseDatabaseConnectionOrTell();
// The menu's "Verbindung": opens or closes, then shows the new state.
void ToggleConnection();

}  // namespace quarnel
