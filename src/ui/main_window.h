// The main window: menu bar, query selector, buttons, query field, result
// list, splitter and status bar.
#pragma once

namespace quarnel {

// Control and menu ids of the main window.
enum MainControl {
    kToolFrame = 0,
    kRunSelectedButton = 1,
    kQuerySelector = 2,
    kCopyQueryButton = 3,
    kRunFieldButton = 4,
    kQueryField = 5,
    kResultList = 6,
    kStopButton = 7,
    kMainSplitter = 111,
};

enum MainMenu {
    kMenuQuit = 0,
    kMenuAutomatic = 1,
    kMenuConnection = 2,
    kMenuSettings = 3,
    kMenuSaveGeometry = 4,
    kMenuMinimizeToTray = 5,
    kMenuShowHidden = 6,
    kMenuAbout = 7,
    kMenuHelpMain = 124,
};

inline constexpr const char* kManualModeTitle = "Quarnel [manueller Modus]";

void CreateMainWindow();
// slot >= 0: select that slot's entry; -1: take the slot from the selector.
void SelectQuery(int slot);
void UpdateQueryFieldButtons();
// Frees the images, the tray menu and the F1 shortcut.
void ReleaseMainWindow();

}  // namespace quarnel
