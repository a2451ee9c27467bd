/*
 * Shows desktop notifications while the main window is in the tray or minimized and the setting
 * allows them. One reports a query slot's message text with the number shown; the other reports a
 * failed run's reason. Both pass text through WithLineFeeds. Each notification carries the Menu
 * event its click produces. RaiseMessageWindow brings an open message window forward.
 */
#include "ui/desktop_notification.h"

#include <string>

#include "config/settings.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "platform/toolkit.h"
#include "ui/message_window.h"

namespace quarnel {

namespace {

namespace p = platform;

// A notification shows plain lines: CR LF and a lone CR become LF.
std::string WithLineFeeds(const std::string& text) {
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            lines += text[i];
        } else if (i + 1 >= text.size() || text[i + 1] != '\n') {
            lines += '\n';
        }
    }
    return lines;
}

// The user is away from the main window and has not switched notes off.
bool NotificationWanted() {
    return Settings().DesktopNotification == 1 &&
           (App().InTray || p::IsWindowMinimized(p::kMainWindow));
}

}  // namespace

void NotifyMessageWindowOpened(int slot, int shown) {
    // The slot indexes the settings' query array, so out-of-range slots are rejected before it is
    // read.
    if (slot < 0 || slot >= QuerySlotCount || !NotificationWanted()) {
        return;
    }
    const std::string body =
        WithLineFeeds(Settings().queries[static_cast<std::size_t>(slot)].Messagestring) + " " +
        std::to_string(shown) + " angezeigt";
    // A click on this notification comes back as this Menu event of the message window.
    p::ShowDesktopNotification("Quarnel", body,
                               {p::EventKind::Menu, p::kMessageWindow, kMenuMessageNotification});
}

void NotifyRunFailed(const std::string& reason) {
    if (!NotificationWanted()) {
        return;
    }
    p::ShowDesktopNotification("Quarnel", "Abfrage fehlgeschlagen: " + WithLineFeeds(reason),
                               {p::EventKind::Menu, p::kMainWindow, kTrayMainWindow});
}

void RaiseMessageWindow() {
    if (!MessageWindowOpen()) {
        return;
    }
    // The window is restored only when it is hidden or minimized; it is activated in every case.
    if (!p::IsWindowVisible(p::kMessageWindow) || p::IsWindowMinimized(p::kMessageWindow)) {
        p::ShowWindow(p::kMessageWindow, p::ShowState::Normal);
    }
    p::ActivateWindow(p::kMessageWindow);
}

}  // namespace quarnel
