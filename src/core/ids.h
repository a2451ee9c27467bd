// The fixed numbers by which every layer names the main window's controls,
// menu items and pictures, so that a lower layer can drive a control
// through the platform without including the window that owns it.
#pragma once

namespace quarnel {

// Control ids of the main window.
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

// Menu item ids of the main window's menu bar.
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

// Menu item ids of the tray's pop-up menu.
enum TrayMenuId {
    kTrayQueryFirst = 200,  // + slot: "Sofort abfragen" items
    kTrayMainWindow = 104,
    kTrayQuit = 105,
};

// Control ids of the message window.
enum MessageControl {
    kMessageResultList = 60,
    kMessagePropertyList = 61,
    kMessageOkButton = 62,
    kMessageRerunButton = 63,
    kMessageShowAllBox = 64,
    kMessageHelpButton = 65,
    kMessageText = 1000,
};

// Shortcut ids of the message window.
enum MessageMenu {
    kMenuMessageReturn = 13,
    kMenuHelpMessage = 125,
};

// Control and shortcut ids of the date dialog.
enum DateDialogId {
    kDatePicker = 1001,
    kDateOkButton = 1002,
    kDateClearButton = 1003,
    kMenuDateReturn = 1004,
    kMenuDateEscape = 1005,
};

// The program's own pictures, registered under these numbers.
enum MainWindowImage {
    kImageTrayIdle = 112,
    kImageTrayBusy = 113,
    kImageLampOff = 114,
    kImageLampConnected = 115,
    kImageLampBusy = 116,
    kImageMenuWindow = 117,
    kImageMenuSettings = 118,
    kImageMenuQuery = 119,
    kImageMenuQuit = 120,
    // Button pictures, live as long as the main window.
    kImageRunSelected = 130,
    kImageCopyQuery = 131,
    kImageStop = 132,
    kImageRunField = 133,
    kImageProgram = 140,
};

}  // namespace quarnel
