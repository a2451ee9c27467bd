// The program's own pictures, compiled in, registered under the numbers of
// core/ids.h.
#pragma once

#include "core/ids.h"

namespace quarnel {

// Loads the nine MainWindowImages 112 to 120.
void LoadMainWindowImages();
void FreeMainWindowImages();
// Loads the four button pictures and the program icon.
void LoadButtonImages();
// Gives every window and message box the program's icon; before the first
// box, which can come before any window.
void LoadProgramIcon();

}  // namespace quarnel
