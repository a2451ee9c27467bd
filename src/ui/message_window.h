// The message window "Meldung": the rows of a stored query's run under the
// query's message text, with a status column, and a panel in which the
// record properties of the selected row are shown and edited.
#pragma once

#include <string>
#include <vector>

#include "core/ids.h"
#include "db/result_set.h"

namespace quarnel {

// manualRun 1 shows the query SelectedQuery, any other value DueQuery.
void OpenMessageWindow(int manualRun);
// The message text and status field 0 of the query whose rows are listed:
// a run that refills the open window names its own query, not the first.
void ShowMessageQuery(int slot);
// (Re)builds the list and the property panel. The window works on rows of
// its own: when `run` holds rows that a run wants shown (display count above
// 0), the window takes them; otherwise it lists the rows it already has, so
// a run that showed nothing leaves it as it was.
void FillMessageList(ResultSet run = {});
// The selected row's properties into the panel; also remembers its key.
void ShowPropertyPanel();
void EditRecordProperty();
// Copies the selected row's key to the clipboard, or hands the row to the
// plug-in when UsePlugin is 1.
void ActivateResultRow();
void ShowRecordPropertiesHelp();
// The list's context menu, opened on list row `row` (-1: none): snoozing the
// record, its three flags and marking its present content as seen (each an
// edit as in the panel), marking every listed record as seen, copying and
// saving rows.
void ShowMessageListMenu(int row);
// An item of that menu.
void RunMessageListItem(int id);
// Saves the edited rows, then closes the window. A save that fails keeps
// the window open with its edits; edited records whose key cannot be
// stored are named.
void ConfirmMessageWindow();
// Closes the window without saving.
void CloseMessageWindow();
bool MessageWindowOpen();

// The window's state; SelectedPropertyRow outlives the window.
const std::string& SelectedKey();
int SelectedPropertyRow();
// The panel's first row, as at program start.
void ResetSelectedPropertyRow();
// The rows the window works on, in the order of the result they came from.
const std::vector<ResultRow>& MessageRows();

// The texts of the status column and of the property panel's value column.
std::string StatusLetters(const ResultRow& row);
std::string VisibleTillText(std::int32_t value);

}  // namespace quarnel
