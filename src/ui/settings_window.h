// The settings window "Einstellungen": database access, the stored queries
// (edited on a working copy), the program behaviour and the plug-in choice;
// and the main window's query selector that applying refreshes.
#pragma once

#include "core/ids.h"

namespace quarnel {

// How ShowSlot finds the slot to show.
inline constexpr int kShowPreviousSlot = -1;
inline constexpr int kShowChosenSlot = 0;  // the entry chosen in the slot selector
inline constexpr int kShowNextSlot = 1;

// The pages of the page control, in their order.
inline constexpr int kSettingsDatabasePage = 0;
inline constexpr int kSettingsQueriesPage = 1;
inline constexpr int kSettingsProgramPage = 2;

// Builds the window from ProgramSettings and shows it; a window already open
// is replaced (its unapplied query edits are lost, its place not stored).
void OpenSettingsWindow();
// The same on the page "Datenbank", the data source field ready for typing.
void OpenSettingsWindowAtDataSource();
void FillSettingsWindow();
// The controls into ProgramSettings, the shown query into the working copy.
void TakeOverSettingsWindow();
// The working copy into ProgramSettings.
void CommitWorkingCopy();
// Takes the controls over, then shows the previous, the next or the chosen
// slot; so no way of switching slots loses what was typed.
void ShowSlot(int how);
void RenameShownSlot();
// The pop-up menu of the page "Abfragen"; nothing on the other pages.
void ShowSettingsQueryMenu();
void CopySlotHere(int slot);
void ClearShownSlot();
// "&Benutzen": applies without saving, restarts the countdowns, closes.
void ApplySettingsWindow();
// "&Speichern": applies and saves, then closes. When the file cannot be
// written (the user is told) the values stay in force and the window stays
// open, so that the save can be tried again.
void SaveSettingsWindow();
// "B&eenden", the close box: closes without taking anything over.
void CloseSettingsWindow();
bool SettingsWindowOpen();

// Sets the application's NoActiveQueries from the queries in force.
void UpdateNoActiveQueries();

// The option buttons of the double-click behaviour.
void ChooseCopyKeyOption();
void ChoosePluginOption();
// Fills the plug-in list with the libraries that export "DoAction", shows
// PluginFile in it and sets the configure button.
void FillPluginList();
// Enables "Plugin konfigurieren" when the library shown in the plug-in list
// exports "Configuration".
void UpdatePluginConfigureButton();
// "Plugin konfigurieren": calls "Configuration" of the library shown.
void ConfigureShownPlugin();
// The "?" button beside the plug-in list.
void ShowPluginHelp();

// Index of the slot shown on the page "Abfragen"; kept from one opening of
// the window to the next.
int ShownSlot();
// The slot that the window shows when it opens next.
void SetShownSlot(int slot);
// The pop-up menu of the page "Abfragen", or -1 (for inspection).
int SettingsQueryMenuHandle();

// Refills the main window's query selector with the active queries.
void RefreshQuerySelector();

}  // namespace quarnel
