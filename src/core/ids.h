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
    // Also an item of the tray's pop-up menu.
    kMenuHistory = 8,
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
    // A click on the desktop notification of a run.
    kMenuMessageNotification = 130,
};

// Control ids of the settings window; the others (frames, labels, fields)
// take private numbers from kSettingsPrivateFirst on.
enum SettingsControl {
    kSettingsSaveButton = 8,
    kSettingsApplyButton = 9,
    kSettingsCloseButton = 10,
    kSettingsPreviousSlot = 25,
    kSettingsNextSlot = 26,
    kSettingsSlotSelector = 27,
    kSettingsCopyKeyOption = 53,
    kSettingsUsePluginOption = 54,
    kSettingsPluginList = 56,
    kSettingsConfigurePlugin = 57,
    kSettingsPluginHelp = 58,
    kSettingsPrivateFirst = 1100,
    // The page control and the fields bound to a setting.
    kSettingsPages = kSettingsPrivateFirst,
    kSettingsDbName,
    kSettingsDbUser,
    kSettingsDbPassword,
    kSettingsRowLimit,
    kSettingsSlotFrame,
    kSettingsQueryActive,
    kSettingsKeyColumn,
    kSettingsOtherColumns,
    kSettingsFrom,
    kSettingsWhere,
    kSettingsMessage,
    kSettingsInterval,
    kSettingsScanAtStart,
    kSettingsMoreInstances,
    kSettingsAskBeforeQuit,
    kSettingsMinimizeAtQuit,
    kSettingsSaveGeometryAtEnd,
    kSettingsMessageOnTop,
    kSettingsAutoColumnWidth,
    kSettingsDesktopNotification,
    // Labels and frames number themselves from here, up to 1199.
    kSettingsCaptionFirst = 1140,
};

// Menu and shortcut ids of the settings window.
enum SettingsMenu {
    kSettingsCopyFirst = 300,  // + slot: "Kopiere die folgende Abfrage hierher" items
    kMenuClearSlot = 110,
    kMenuSettingsSave = 121,
    kMenuSettingsApply = 122,
    kMenuSettingsClose = 123,
    kMenuHelpSettings = 126,
};

// Items of the lists' context menus: the result list's and the message
// list's; a choice arrives as a menu event of the list's window.
enum ListMenuId {
    kMenuSnoozeDay = 400,
    kMenuSnoozeWeek = 401,
    kMenuSnoozeMonth = 402,
    kMenuMarkDeleted = 410,
    kMenuMarkNoNotification = 411,
    kMenuMarkIfChanged = 412,
    kMenuMarkSeen = 413,
    kMenuMarkAllSeen = 414,
    kMenuCopyRow = 420,
    kMenuCopyAllRows = 421,
    kMenuSaveCsv = 422,
};

// Control ids of the about window.
enum AboutControl {
    kAboutCloseButton = 67,
    kAboutToggleButton = 68,
    kAboutPicture = 1010,
    kAboutText = 1011,
};

// Control and shortcut ids of the history window "Verlauf".
enum HistoryId {
    kHistoryQuerySelector = 1200,
    kHistoryRangeSelector = 1201,
    kHistoryChart = 1202,
    kHistoryTable = 1203,
    kHistoryQueryLabel = 1204,
    kHistoryRangeLabel = 1205,
    kMenuHistoryEscape = 1206,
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
    // The settings window's slot step buttons.
    kImageSlotPrevious = 150,
    kImageSlotNext = 151,
    // The about window's banner, loaded while the window is open.
    kImageAboutBanner = 160,
};

// Fonts loaded once at start, by number.
enum ProgramFont {
    kFontSans = 0,        // "MS Sans Serif" 8
    kFontMonospaced = 1,  // "Courier" 10
};

}  // namespace quarnel
