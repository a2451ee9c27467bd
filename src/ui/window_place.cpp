/*
 * Copies a window's rectangle between the window and four ProgramSettings members named by the
 * member pointers in WindowPlace. RestoreWindowPlace sets the minimum client size before applying
 * the stored rectangle; KeepWindowPlace writes the current rectangle back.
 */
#include "ui/window_place.h"

#include "platform/toolkit.h"

namespace quarnel {

void RestoreWindowPlace(int window, const WindowPlace& place, MinimumSize minimum) {
    const ProgramSettings& s = Settings();
    platform::SetMinimumClientSize(window, minimum.width, minimum.height);
    platform::SetWindowGeometry(window, {s.*place.x, s.*place.y, s.*place.width, s.*place.height});
}

void KeepWindowPlace(int window, const WindowPlace& place) {
    ProgramSettings& s = Settings();
    const platform::Rect geometry = platform::WindowGeometry(window);
    s.*place.x = geometry.x;
    s.*place.y = geometry.y;
    s.*place.width = geometry.width;
    s.*place.height = geometry.height;
}

}  // namespace quarnel
