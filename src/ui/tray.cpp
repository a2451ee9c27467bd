/*
 * Keeps the tray icon, its tool tip and its pop-up menu in step with the application state, and
 * flips the two check-mark options of the main window. GoToTray hides the main window and shows
 * the idle icon with a tool tip. RestoreFromTray removes the icon and shows the window again. The
 * file-local g_tray holds the pop-up menu handle (-1 when none) and whether the last stored-query
 * run failed; TrayToolTipText reads that flag. BuildTrayMenu must run before ShowTrayMenu can show
 * anything, and it frees any earlier menu first.
 */
#include "ui/tray.h"

#include <string>

#include "config/settings.h"
#include "core/app_state.h"
#include "core/status_line.h"
#include "platform/toolkit.h"
#include "platform/utf8.h"
#include "ui/main_window_images.h"

namespace quarnel {

namespace {

namespace p = platform;

// Upper bound in characters for the tray tool tip; TrayToolTipText cuts any longer text to it.
constexpr int kToolTipLimit = 63;

struct TrayState {
    // Handle from CreatePopupMenu, or -1 while no menu is held; ShowTrayMenu and ReleaseTrayMenu
    // test for this.
    int menu = -1;
    // Set only through ShowTrayQueryFailed; it picks which tool tip TrayToolTipText builds.
    bool query_failed = false;
};
TrayState g_tray;

// With DBName "Lager" the text is "Quarnel (Lager) - Rechte Maustaste für PopUp Menü", or "Abfrage
// fehlgeschlagen! Quarnel (Lager)" after a failed run.
std::string TrayToolTipText() {
    const std::string source = "Quarnel (" + Settings().DBName + ")";
    // The note leads, so that a long data source name cannot push it out.
    const std::string text = g_tray.query_failed ? "Abfrage fehlgeschlagen! " + source
                                                 : source + " - Rechte Maustaste für PopUp Menü";
    return p::CutCharacters(text, kToolTipLimit);
}

// Does nothing unless the main window is minimized and minimize-to-tray is on, so busy/idle
// changes while the window is shown leave the tray alone.
void ShowTrayIconImage(int image) {
    if (!p::IsWindowMinimized(p::kMainWindow) || !App().MinimizeToTray) {
        return;
    }
    p::ShowTrayIcon(image);
}

}  // namespace

// The flag is flipped first and App() is read again afterwards, so the status line and the check
// mark both show the new value.
void ToggleMinimizeToTray() {
    SetMinimizeToTray(!App().MinimizeToTray);
    const ApplicationState& app = App();
    SetStatusLine(p::kMainWindow, kStatusMessage,
                  app.MinimizeToTray ? "Minimieren in den Systray eingeschaltet"
                                     : "Minimieren in den Systray ausgeschaltet");
    p::SetMenuItemChecked(p::kMainWindow, kMenuMinimizeToTray, app.MinimizeToTray);
}

void ToggleShowHiddenRecords() {
    SetShowHiddenRecords(!App().ShowHiddenRecords);
    const ApplicationState& app = App();
    p::SetMenuItemChecked(p::kMainWindow, kMenuShowHidden, app.ShowHiddenRecords);
    SetStatusLine(p::kMainWindow, kStatusMessage,
                  app.ShowHiddenRecords ? "Zeige auch versteckte Datensätze eingeschaltet"
                                        : "Zeige auch versteckte Datensätze ausgeschaltet");
}

void GoToTray() {
    // Without a notification area a hidden window could never come back.
    if (!p::TrayAvailable()) {
        return;
    }
    p::ShowWindow(p::kMainWindow, p::ShowState::Hidden);
    ShowTrayIconIdle();
    p::SetTrayToolTip(TrayToolTipText());
    // Set last; ShowTrayQueryFailed only updates the tool tip once InTray is true.
    SetInTray(true);
}

void RestoreFromTray() {
    p::RemoveTrayIcon();
    p::ShowWindow(p::kMainWindow, p::ShowState::Normal);
    SetInTray(false);
}

void ShowTrayIconIdle() {
    ShowTrayIconImage(kImageTrayIdle);
}

void ShowTrayIconBusy() {
    ShowTrayIconImage(kImageTrayBusy);
}

void ShowTrayMenu() {
    if (g_tray.menu >= 0) {
        p::ShowPopupMenu(g_tray.menu, p::kMainWindow);
    }
}

void ShowTrayQueryFailed(bool failed) {
    // An unchanged state returns early, so repeated results of the same kind do not touch the tool
    // tip.
    if (g_tray.query_failed == failed) {
        return;
    }
    g_tray.query_failed = failed;
    // Outside the tray the icon has no tool tip until GoToTray sets it.
    if (App().InTray && p::IsTrayIconShown()) {
        p::SetTrayToolTip(TrayToolTipText());
    }
}

bool TrayQueryFailed() {
    return g_tray.query_failed;
}

void BuildTrayMenu() {
    // Any earlier menu is freed first; if CreatePopupMenu fails, g_tray.menu stays -1 and
    // ShowTrayMenu shows nothing.
    ReleaseTrayMenu();
    const int menu = p::CreatePopupMenu();
    if (menu < 0) {
        return;
    }
    p::AddMenuItem(menu, kTrayMainWindow, "Hauptfenster", kImageMenuWindow);
    p::AddMenuItem(menu, kMenuSettings, "Einstellungen", kImageMenuSettings);
    p::AddMenuItem(menu, kMenuHistory, "Verlauf");
    p::AddMenuSeparator(menu);
    const int queries = p::AddSubmenu(menu, "Sofort abfragen");
    for (int slot = 0; slot < QuerySlotCount; ++slot) {
        const QueryDefinition& query = Settings().queries[slot];
        // Only a QueryActive of exactly 1 adds an entry. Its id is kTrayQueryFirst plus the slot,
        // and its label counts from 1, so slot 2 reads "Nr. 3: <Description>".
        if (query.QueryActive == 1) {
            p::AddMenuItem(queries, kTrayQueryFirst + slot,
                           "Nr. " + std::to_string(slot + 1) + ": " + query.Description,
                           kImageMenuQuery);
        }
    }
    p::AddMenuSeparator(menu);
    p::AddMenuItem(menu, kTrayQuit, "Beenden", kImageMenuQuit);
    g_tray.menu = menu;
}

void ReleaseTrayMenu() {
    if (g_tray.menu >= 0) {
        p::FreeMenu(g_tray.menu);
        g_tray.menu = -1;
    }
}

int TrayMenuHandle() {
    return g_tray.menu;
}

}  // namespace quarnel
