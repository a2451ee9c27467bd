// The tray icon, its pop-up menu and the two check-mark toggles of the
// main window's "Einstellungen" menu.
#pragma once

#include "core/ids.h"

namespace quarnel {

void ToggleMinimizeToTray();
void ToggleShowHiddenRecords();
void GoToTray();
void RestoreFromTray();
void ShowTrayIconIdle();
void ShowTrayIconBusy();
void ShowTrayMenu();
// A failed stored-query run is named in the tool tip until a run gets
// through, so a broken watch never looks healthy from the tray.
void ShowTrayQueryFailed(bool failed);
// Whether the tool tip names a failure (for inspection, also outside the tray).
bool TrayQueryFailed();
void BuildTrayMenu();
void ReleaseTrayMenu();
// The pop-up menu handle, or -1 (for inspection).
int TrayMenuHandle();

}  // namespace quarnel
