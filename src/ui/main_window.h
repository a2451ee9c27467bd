// The main window: menu bar, query selector, buttons, query field, result
// list, splitter and status bar.
#pragma once

#include "core/ids.h"
#include "ui/main_window_images.h"  // LoadProgramIcon, called at start before the window

namespace quarnel {

inline constexpr const char* kManualModeTitle = "Quarnel [manueller Modus]";

void CreateMainWindow();
// slot >= 0: select that slot's entry; -1: take the slot from the selector.
void SelectQuery(int slot);
void UpdateQueryFieldButtons();
// Frees the images, the tray menu and the F1 shortcut.
void ReleaseMainWindow();

}  // namespace quarnel
