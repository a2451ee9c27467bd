/*
 * Keeps the run's single ApplicationState record in a variable private to this file. App() gives
 * read-only access, and each setter changes only the field, or for SetNextQuery the pair of
 * fields, that it names. UpdateAutomaticMode works the automatic flag out from the main window's
 * menu check mark and the open settings and message windows.
 */
#include "core/app_state.h"

#include "core/ids.h"
#include "platform/toolkit.h"

namespace quarnel {

namespace {

ApplicationState g_app;

}  // namespace

const ApplicationState& App() {
    return g_app;
}

void ResetApplicationState() {
    g_app = ApplicationState{};
}

void SetResultFilePath(const std::string& path) {
    g_app.ResultFilePath = path;
}

void SetStartAutomatic(bool on) {
    g_app.StartAutomatic = on;
}

void SetAutomaticMode(bool on) {
    g_app.AutomaticMode = on;
}

void SetMinimizeToTray(bool on) {
    g_app.MinimizeToTray = on;
}

void SetShowHiddenRecords(bool on) {
    g_app.ShowHiddenRecords = on;
}

void SetInTray(bool in_tray) {
    g_app.InTray = in_tray;
}

void RequestQuit() {
    g_app.QuitRequested = true;
}

void SetSelectedQuery(int slot) {
    g_app.SelectedQuery = slot;
}

void SetDueQuery(int slot) {
    g_app.DueQuery = slot;
}

void SetNextQuery(int slot, int seconds) {
    g_app.NextQuery = slot;
    g_app.SecondsToNext = seconds;
}

void SetNoActiveQueries(bool none) {
    g_app.NoActiveQueries = none;
}

void UpdateAutomaticMode() {
    namespace p = platform;
    const bool checked = p::IsMenuItemChecked(p::kMainWindow, kMenuAutomatic);
    const bool paused = p::IsWindowOpen(p::kSettingsWindow) || p::IsWindowOpen(p::kMessageWindow);
    // Replaces any value that SetAutomaticMode set earlier, so the flag comes back on once both
    // windows are closed and the mark is still set.
    g_app.AutomaticMode = checked && !paused;
}

}  // namespace quarnel
