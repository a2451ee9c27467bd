// The desktop notification of a run that opened the message window while
// the main window was away, and the answer to a click on it.
#pragma once

#include <string>

namespace quarnel {

// Shown when DesktopNotification is 1 and the main window is in the tray
// or minimized: the message text of query `slot` and " `shown` angezeigt".
void NotifyMessageWindowOpened(int slot, int shown);
// Shown under the same conditions for an automatic run that failed:
// "Abfrage fehlgeschlagen: " and the reason; a click brings the main window back.
void NotifyRunFailed(const std::string& reason);
// A click on the notification: the message window comes to the front.
void RaiseMessageWindow();

}  // namespace quarnel
