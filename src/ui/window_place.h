// A window's place and size as the settings keep them.
#pragma once

#include "config/settings.h"

namespace quarnel {

// Puts an open window at its stored place, no smaller than `minimum`.
void RestoreWindowPlace(int window, const WindowPlace& place, MinimumSize minimum);
// Keeps where the window is now, for its next opening and the next save.
void KeepWindowPlace(int window, const WindowPlace& place);

}  // namespace quarnel
