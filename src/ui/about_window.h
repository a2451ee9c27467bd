// The about window "Über Quarnel": a banner, and either the credits with the
// version line or the change log, switched by a button.
#pragma once

#include <string>

#include "core/ids.h"

namespace quarnel {

// Opens the window centred on the main window, in the credits view.
void OpenAboutWindow();
// Switches between the credits and the change log.
void ToggleAboutView();
// Enables the main window again and closes the about window.
void CloseAboutWindow();
// Disables the main window and shows the credits in the monospaced font.
void ShowCredits();
// Shows "Quarnel_changelog.txt", each line followed by a line feed, or a
// sentence saying it is missing.
void ShowChangeLog();

// The credits with the version line in place, lines joined by CR LF.
std::string CreditsText();

}  // namespace quarnel
