/*
 * Runs the message window: it lists a query run's rows, shows the selected record's flags in a
 * property panel, lets the user change them there or through a context menu, and on OK saves them
 * and closes. All functions share one static MessageWindowState, where `listed` maps each list row
 * to its record in `rows` and `SelectedKey` lets a rebuilt list select the same record again.
 * Records are found again by key, since the rows can be replaced while the window is open.
 * OpenMessageWindow disables the main window; CloseMessageWindow stores column widths, empties the
 * state and enables it again.
 */
#include "ui/message_window.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <iterator>
#include <utility>

#include "config/settings.h"
#include "core/app_state.h"
#include "core/event_pump.h"
#include "core/status_line.h"
#include "platform/toolkit.h"
#include "plugins/plugin_host.h"
#include "records/property_store.h"
#include "records/visibility.h"
#include "ui/control_table.h"
#include "ui/date_dialog.h"
#include "ui/list_export.h"
#include "ui/list_sort.h"
#include "ui/report_boxes.h"
#include "ui/result_list.h"
#include "ui/run_feedback.h"
#include "ui/window_place.h"

namespace quarnel {

namespace {

namespace p = platform;

// The geometry the window opens with before RestoreWindowPlace moves it to its kept place.
constexpr p::Rect kCreatedAt{266, 116, 765, 270};
// Background of every other list row, and of the panel's key, inactive and if-changed rows.
constexpr std::int32_t kShadedRow = 0xEEEEEE;
// Background of rows whose Visible is 0; the list shows such rows only when the show-all box is
// checked.
constexpr std::int32_t kHiddenRow = 0xFFCCCC;
// RebuildList puts the status letters in column 0 and the key in column 1.
constexpr int kKeyColumn = 1;
// Where the date dialog opens below the panel's top: three rows of 35.
constexpr int kDateDialogDx = 6;
constexpr int kDateDialogDy = 105;
// Event pump rounds during which the key cell reads "copied" after a copy.
constexpr int kCopiedShownRounds = 200;

// The property panel's rows in the order ShowPropertyPanel fills them, so a panel selection index
// compares directly with these.
enum PanelRow { kPanelKey, kPanelDeleted, kPanelInactive, kPanelVisibleTill, kPanelIfChanged };

struct MessageWindowState {
    // The rows the window lists and edits, taken from the run that showed them.
    std::vector<ResultRow> rows;
    // Titles of the run's columns: RebuildList names list column i from entry i - 1 and leaves any
    // missing entry untitled.
    std::vector<std::string> column_names;
    // Count of run columns; the list has one more, the status column at 0.
    int column_count = 0;
    // Row of the list -> index into `rows`.
    std::vector<std::size_t> listed;
    // Key of the record the panel last showed; RebuildList selects the first listed row with this
    // key again.
    std::string SelectedKey;
    // Panel row to select again after each refill; it starts at 0, the key row.
    int SelectedPropertyRow = 0;
    // The record the context menu was opened on, found again by its key.
    bool menu_on_record = false;
    std::string menu_key;
};

// Created on first use and kept until the program ends, so the references the accessors below
// return stay valid.
MessageWindowState& Window() {
    static MessageWindowState state;
    return state;
}

constexpr int kBottomLeft = p::kAnchorLeft | p::kAnchorBottom;
constexpr int kBottomRight = p::kAnchorRight | p::kAnchorBottom;
constexpr int kRightColumn = p::kAnchorTop | p::kAnchorRight | p::kAnchorBottom;

// In the order of the screen, which is the order of Tab and of a screen reader.
const ControlRow kControls[] = {
    {p::ControlKind::Label, kMessageText, {5, 10, 570, 25}, p::kAnchorTopLeft, "...", nullptr},
    {p::ControlKind::ReportList,
     kMessageResultList,
     {5, 35, 575, 185},
     p::kAnchorAll,
     "",
     "Datensätze"},
    {p::ControlKind::ReportList,
     kMessagePropertyList,
     {585, 35, 175, 185},
     kRightColumn,
     "",
     "Eigenschaften des Datensatzes"},
    {p::ControlKind::Button,
     kMessageOkButton,
     {5, 225, 85, 20},
     kBottomLeft,
     "OK",
     "OK: Eigenschaften speichern"},
    {p::ControlKind::Button,
     kMessageRerunButton,
     {100, 225, 85, 20},
     kBottomLeft,
     "Aktualisieren",
     nullptr},
    {p::ControlKind::CheckBox,
     kMessageShowAllBox,
     {195, 230, 80, 15},
     kBottomLeft,
     "Alles zeigen",
     nullptr},
    {p::ControlKind::Button,
     kMessageHelpButton,
     {735, 225, 25, 20},
     kBottomRight,
     "?",
     "Hilfe zu den Eigenschaften"},
};

const char* const kHelpLines[] = {
    "Eigenschaften von Datensätzen:",
    "====================",
    "",
    "Gelöscht: ",
    "          Wenn 1, dann wird dieser Datensatz bei der nächsten Abfrage nicht mehr angezeigt.",
    "          Sollte dies der einzige selektierte Datensatz sein, dann wird sich auch das ",
    "          Meldungsfenster bei der nächsten Abfrage nicht öffnen.",
    "          ",
    "Inaktiv: ",
    "          Wenn 1, dann wird dieser Datensatz zusammen mit anderen Datensätzen zwar "
    "angezeigt,",
    "          aber sollte es der einzige selektierte Datensatz sein, dann wird sich das "
    "Meldungs-",
    "          fenster bei der nächsten Abfrage nicht öffnen.",
    "",
    "Sichtbar bis:",
    "          Der Datensatz ist nur bis zum eingestellten Datum um 23:59:59 Uhr sichtbar, "
    "danach wird ",
    "          er weder angezeigt, noch sorgt er für das automatische Öffnen des "
    "Meldungsfensters.",
    "",
    "Wenn verändert: ",
    "          Wenn 1, dann wird dieser Datensatz einmalig angezeigt, danach aber erst wieder, "
    "wenn",
    "          sich irgend etwas am Inhalt des Datensatzes verändert haben sollte.",
    "          Sollte es der einzige selektierte Datensatz sein, dann wird sich auch das "
    "Meldungs-",
    "          fenster bei den nächsten Abfragen erst wieder öffnen, wenn sich etwas verändert "
    "hat. ",
};

// A run's rows are taken when the run wants them shown; rows that a run
// left without showing them stay where they are.
void TakeRunRows(ResultSet& run) {
    // With no rows, or none that would be displayed under the show-hidden setting, the previous
    // rows, names and column count stay.
    if (run.rows.empty() || DisplayCount(run.rows, App().ShowHiddenRecords) <= 0) {
        return;
    }
    MessageWindowState& w = Window();
    // Moved out of the run, which FillMessageList receives by value.
    w.rows = std::move(run.rows);
    w.column_names = std::move(run.ResultColumnNames);
    w.column_count = run.ColumnCount;
}

// The first row with this key, or -1.
int RowIndexOfKey(const std::string& key) {
    // Linear search: with duplicate keys the first row always wins.
    const MessageWindowState& w = Window();
    for (std::size_t i = 0; i < w.rows.size(); ++i) {
        if (w.rows[i].key == key) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The first row with the key of list row `listed`, or -1.
int RowIndexOfListed(int listed) {
    const MessageWindowState& w = Window();
    if (listed < 0 || static_cast<std::size_t>(listed) >= w.listed.size()) {
        return -1;
    }
    // A list row reaches its record through `listed` and then back through its key, so every row
    // of a duplicated key resolves to the first such row.
    return RowIndexOfKey(w.rows[w.listed[static_cast<std::size_t>(listed)]].key);
}

// The first row with the key of the selected list row, or -1.
int SelectedRowIndex() {
    // The list's state indexes `listed`, which holds rows in the order they were appended.
    return RowIndexOfListed(p::ControlState(kMessageResultList));
}

std::string Flag(std::uint8_t value) {
    return value != 0 ? "1" : "0";
}

// Refills the list from `rows`: a status column plus one column per run column, then every row the
// show-all box admits, recording each row's index in `listed`.
void RebuildList() {
    MessageWindowState& w = Window();
    const ProgramSettings& settings = Settings();
    ClearResultList(p::kMessageWindow, kMessageResultList);

    // With no rows only the status column is set.
    std::vector<p::ListColumn> columns{{"St.", StoredColumnWidth(0)}};
    if (!w.rows.empty()) {
        for (int i = 1; i <= w.column_count; ++i) {
            const auto name = static_cast<std::size_t>(i - 1);
            columns.push_back({name < w.column_names.size() ? w.column_names[name] : std::string(),
                               StoredColumnWidth(i)});
        }
    }
    p::SetListColumns(kMessageResultList, columns);
    // Shaded by place, so that a sorted list stays striped.
    p::SetListStripeColor(kMessageResultList, kShadedRow);

    const bool show_all = p::ControlState(kMessageShowAllBox) != 0;
    const auto total = static_cast<std::int64_t>(w.rows.size());
    // Progress is shown only for runs with more rows than FeedbackFromRowxOn.
    const bool feedback = total > settings.FeedbackFromRowxOn;
    w.listed.clear();
    int hidden = 0;
    int to_select = -1;
    for (std::size_t i = 0; i < w.rows.size(); ++i) {
        const ResultRow& row = w.rows[i];
        // Without show-all, rows with Visible 0 are only counted; with it they are listed and get
        // kHiddenRow's colour below.
        if (row.Visible == 0 && !show_all) {
            ++hidden;
            continue;
        }
        const auto n = static_cast<int>(w.listed.size());
        std::vector<std::string> cells;
        cells.reserve(row.values.size() + 2);
        cells.push_back(StatusLetters(row));
        cells.push_back(row.key);
        cells.insert(cells.end(), row.values.begin(), row.values.end());
        p::AppendListRow(kMessageResultList, std::move(cells));
        w.listed.push_back(i);
        // Every hundredth listed row, n = 0, 100, 200 and so on, updates the progress and drains
        // events so the window repaints; at n = 200 of 1000 rows the percent text gets 200 and
        // 1000.
        if (feedback && n % 100 == 0) {
            SetStatusLine(p::kMessageWindow, kStatusProgress, PercentText(n, total));
            SetStatusLine(p::kMessageWindow, kStatusMessage, "Ergebnismenge wird angezeigt");
            p::DrainEvents();
        }
        if (row.Visible == 0) {
            p::SetListRowColor(kMessageResultList, n, kHiddenRow);
        }
        // Only the first listed row with the remembered key is selected.
        if (to_select < 0 && row.key == w.SelectedKey) {
            to_select = n;
        }
    }

    // The panel is first shown for the current selection; a remembered record found in the new
    // list is then selected and shown again.
    if (!w.listed.empty()) {
        ShowPropertyPanel();
    } else {
        p::ClearList(kMessagePropertyList);
    }
    if (to_select >= 0) {
        p::SetControlState(kMessageResultList, to_select);
        ShowPropertyPanel();
    }
    if (settings.AutoColumnWidth == 1) {
        p::AutoSizeListColumns(kMessageResultList);
    }
    std::string status =
        std::to_string(w.listed.size()) + " angezeigt, " + std::to_string(hidden) + " versteckt";
    // A run with exactly MaxNumRows rows may have been cut at that limit, so the status warns that
    // more records may exist.
    if (total == settings.MaxNumRows) {
        status += ". Zeilenanzahl ist limitiert, ggf. sind mehr Datensätze vorhanden!";
    }
    SetStatusLine(p::kMessageWindow, kStatusProgress, "");
    SetStatusLine(p::kMessageWindow, kStatusMessage, status);
}

// Any nonzero value becomes 0 and 0 becomes 1.
void FlipFlag(std::uint8_t& flag) {
    flag = flag != 0 ? 0 : 1;
}

// An edit of a row's properties: "OK" saves the row; the list shows its new
// letters with the same record selected.
void MarkEdited(std::size_t index) {
    MessageWindowState& w = Window();
    // PropertiesChanged marks the row for saving; the rebuild selects it again through
    // SelectedKey.
    w.rows[index].PropertiesChanged = 1;
    RebuildList();
}

// The present content counts as seen: "OK" stores it as the record's
// checksum, so that a record shown only when changed hides until it changes
// again.
void MarkSeen(ResultRow& row) {
    // Does not rebuild the list; each caller rebuilds once after all its changes.
    row.Checksum = row.ComputedChecksum;
    row.PropertiesChanged = 1;
}

// The day a snooze item shows the record again, from its 00:00:00:
// tomorrow, in a week, in a calendar month (the month's last day where it is
// shorter).
std::int32_t SnoozeUntil(int id) {
    using namespace std::chrono;
    // TodayDateValue counts seconds, so dividing by kSecondsPerDay gives the day count that
    // sys_days counts from.
    const std::int64_t now = TodayDateValue();
    const sys_days today{days{now / kSecondsPerDay}};
    // The day item adds one day; week and month both get seven here, and month replaces it below.
    sys_days day = today + days{id == kMenuSnoozeDay ? 1 : 7};
    if (id == kMenuSnoozeMonth) {
        // Adding a month keeps the day number: 31 January gives 31 February, which is not ok and
        // is clamped to February's last day.
        year_month_day date = year_month_day{today} + months{1};
        if (!date.ok()) {
            date = date.year() / date.month() / last;
        }
        day = sys_days{date};
    }
    // Back to seconds, at the start of the chosen day.
    const std::int64_t start = day.time_since_epoch().count() * kSecondsPerDay;
    // The date dialog offers no later day either.
    return static_cast<std::int32_t>(std::min<std::int64_t>(start, LastPickableDay()));
}

// A key as a message box can show it: control bytes as escapes, so that a
// line break in it does not break the text.
std::string ReadableKey(const std::string& key) {
    // A key of "a", a line feed and "b" becomes the four characters a, backslash, n, b; byte 0x1B
    // becomes the text \x1B; bytes from 0x80 up pass unchanged, so UTF-8 letters stay readable.
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::string shown;
    for (const char c : key) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r') {
            shown += "\\r";
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            shown += "\\x";
            shown += kDigits[byte >> 4];
            shown += kDigits[byte & 0x0F];
        } else {
            shown += c;
        }
    }
    return shown;
}

void SelectNextRecord() {
    const int count = p::ListRowCount(kMessageResultList);
    // An empty list has no record to select.
    if (count == 0) {
        return;
    }
    // The next record as the list shows it, which a sort may have reordered.
    const int selected = p::ListRowPlace(kMessageResultList, p::ControlState(kMessageResultList));
    // After the last place, or with no selection, the selection wraps to place 0: with 5 rows and
    // place 4 selected, place 0 comes next.
    const int next = selected < 0 || selected + 1 >= count ? 0 : selected + 1;
    // The place is turned back into the row index the list's state uses.
    p::SetControlState(kMessageResultList, p::ListRowAt(kMessageResultList, next));
    ShowPropertyPanel();
}

}  // namespace

// One letter per property set, always in the order G, I, S, A, V, so a deleted row shown only when
// changed gets "GV"; S stands for any VisibleTill before UnlimitedVisibleTill, and A for a
// HiddenTill after today.
std::string StatusLetters(const ResultRow& row) {
    std::string letters;
    if (row.Deleted != 0) {
        letters += 'G';
    }
    if (row.NoNotification != 0) {
        letters += 'I';
    }
    if (row.VisibleTill < UnlimitedVisibleTill) {
        letters += 'S';
    }
    if (row.HiddenTill > TodayDateValue()) {
        letters += 'A';
    }
    if (row.IfChanged != 0) {
        letters += 'V';
    }
    return letters;
}

std::string VisibleTillText(std::int32_t value) {
    // The unlimited value is written as a fixed far date instead of being formatted.
    return value == UnlimitedVisibleTill ? std::string("31.12.2999") : FormatDateValue(value);
}

void ShowMessageQuery(int slot) {
    // An out-of-range slot falls back to slot 0; the status bar counts from one, so slot 0 shows
    // as "Abfrage: 1".
    if (slot < 0 || slot >= QuerySlotCount) {
        slot = 0;
    }
    p::SetControlText(kMessageText,
                      Settings().queries[static_cast<std::size_t>(slot)].Messagestring);
    SetStatusLine(p::kMessageWindow, kStatusIdentity, "Abfrage: " + std::to_string(slot + 1));
}

// manualRun 1 shows the selected query's message text, any other value the due query's.
void OpenMessageWindow(int manualRun) {
    const ProgramSettings& settings = Settings();
    // Automatic mode is off while the window is open; CloseMessageWindow updates it again.
    SetAutomaticMode(false);
    const ApplicationState& app = App();

    p::WindowOptions options;
    options.title = "Meldung";
    options.geometry = kCreatedAt;
    options.status_parts = 3;
    options.owner = p::kMainWindow;
    options.stay_on_top = settings.MessageAlwaysOnTop != 0;
    p::OpenWindow(p::kMessageWindow, options);
    CreateControls(p::kMessageWindow, kControls);
    // A single column until RebuildList sets the real ones.
    p::SetListColumns(kMessageResultList, {{"S", 35}});
    MakeListSortable(kMessageResultList);
    p::SetListColumns(kMessagePropertyList, {{"Eigenschaft", 90}, {"Wert", 80}});
    RestoreWindowPlace(p::kMessageWindow, kMessagePlace, kMessageMinimum);

    p::SetFocus(kMessageResultList);
    p::SetControlState(kMessageShowAllBox, app.ShowHiddenRecords ? 1 : 0);
    ShowMessageQuery(manualRun == 1 ? app.SelectedQuery : app.DueQuery);
    p::AddShortcut(p::kMessageWindow, p::kKeyReturn, false, kMenuMessageReturn);
    p::AddShortcut(p::kMessageWindow, p::kKeyF1, false, kMenuHelpMessage);

    // The main window stays disabled until CloseMessageWindow enables it again.
    p::SetWindowEnabled(p::kMainWindow, false);
    p::ShowWindow(p::kMessageWindow, p::ShowState::Normal);
    p::ActivateWindow(p::kMessageWindow);
    p::SetFocus(kMessageResultList);
    // A new window starts without a remembered record, so its first fill selects none from an
    // earlier window.
    Window().SelectedKey.clear();
}

void FillMessageList(ResultSet run) {
    TakeRunRows(run);
    RebuildList();
}

// Refills the panel from the record the list's selection maps to and remembers that record's key;
// with no record the panel stays empty.
void ShowPropertyPanel() {
    MessageWindowState& w = Window();
    const int index = SelectedRowIndex();
    p::ClearList(kMessagePropertyList);
    if (index < 0) {
        return;
    }
    const ResultRow& row = w.rows[static_cast<std::size_t>(index)];
    w.SelectedKey = row.key;
    p::SetListRows(kMessagePropertyList, {
                                             {"Schlüssel", row.key},
                                             {"Gelöscht", Flag(row.Deleted)},
                                             {"Inaktiv", Flag(row.NoNotification)},
                                             {"Sichtbar bis", VisibleTillText(row.VisibleTill)},
                                             {"Wenn verändert", Flag(row.IfChanged)},
                                         });
    // Rows 0, 2 and 4 are shaded, which stripes the five panel rows.
    for (int shaded : {kPanelKey, kPanelInactive, kPanelIfChanged}) {
        p::SetListRowColor(kMessagePropertyList, shaded, kShadedRow);
    }
    // A negative remembered row, read from a panel without a selection, leaves the panel
    // unselected.
    if (w.SelectedPropertyRow >= 0) {
        p::SetControlState(kMessagePropertyList, w.SelectedPropertyRow);
    }
}

void EditRecordProperty() {
    MessageWindowState& w = Window();
    // Remembered first, so that ShowPropertyPanel selects the same panel row after the rebuild.
    w.SelectedPropertyRow = p::ControlState(kMessagePropertyList);
    const int panel_row = w.SelectedPropertyRow;
    // The key row cannot be edited; activating it moves the selection to the next record instead.
    if (panel_row == kPanelKey) {
        SelectNextRecord();
        return;
    }
    const int index = SelectedRowIndex();
    // A row outside the editable range, or no selected record, changes nothing.
    if (panel_row < kPanelDeleted || panel_row > kPanelIfChanged || index < 0) {
        return;
    }
    ResultRow& row = w.rows[static_cast<std::size_t>(index)];
    switch (panel_row) {
        case kPanelDeleted:
            FlipFlag(row.Deleted);
            break;
        case kPanelInactive:
            FlipFlag(row.NoNotification);
            break;
        case kPanelIfChanged:
            FlipFlag(row.IfChanged);
            break;
        case kPanelVisibleTill: {
            const p::Rect window = p::WindowGeometry(p::kMessageWindow);
            const p::Rect panel = p::ControlGeometry(kMessagePropertyList);
            // The dialog opens at the panel's screen position plus the offsets and starts at
            // today; a result of 0 or less leaves VisibleTill unchanged.
            const std::int32_t picked =
                PickDate(window.x + panel.x + kDateDialogDx, window.y + panel.y + kDateDialogDy,
                         "Datum", TodayDateValue());
            if (picked > 0) {
                w.rows[static_cast<std::size_t>(index)].VisibleTill = picked;
            }
            break;
        }
        default:
            break;
    }
    // Cancelling the date still counts as an edit: "OK" rewrites the record.
    MarkEdited(static_cast<std::size_t>(index));
}

// Builds the context menu for list row `row`: record items only when the row maps to a record, the
// mark-all item only when something is listed, then the export items.
void ShowMessageListMenu(int row) {
    MessageWindowState& w = Window();
    const int menu = NewListMenu(row);
    // A negative handle from NewListMenu means no menu is shown.
    if (menu < 0) {
        return;
    }
    const int index = RowIndexOfListed(row);
    // The key is kept rather than the index, and RunMessageListItem finds the record again by it.
    w.menu_on_record = index >= 0;
    if (index >= 0) {
        const ResultRow& record = w.rows[static_cast<std::size_t>(index)];
        w.menu_key = record.key;
        p::AddMenuItem(menu, kMenuSnoozeDay, "Bis morgen ausblenden");
        p::AddMenuItem(menu, kMenuSnoozeWeek, "Eine Woche ausblenden");
        p::AddMenuItem(menu, kMenuSnoozeMonth, "Einen Monat ausblenden");
        p::AddMenuSeparator(menu);
        p::AddMenuCheckItem(menu, kMenuMarkDeleted, "Gelöscht", record.Deleted != 0);
        p::AddMenuCheckItem(menu, kMenuMarkNoNotification, "Keine Benachrichtigung",
                            record.NoNotification != 0);
        p::AddMenuCheckItem(menu, kMenuMarkIfChanged, "Wenn verändert", record.IfChanged != 0);
        p::AddMenuSeparator(menu);
        p::AddMenuItem(menu, kMenuMarkSeen, "Als gesehen markieren");
    }
    if (!w.listed.empty()) {
        p::AddMenuItem(menu, kMenuMarkAllSeen, "Alle als gesehen markieren");
    }
    if (index >= 0 || !w.listed.empty()) {
        p::AddMenuSeparator(menu);
    }
    AddExportItems(menu, row >= 0);
    p::ShowPopupMenu(menu, p::kMessageWindow);
}

void RunMessageListItem(int id) {
    MessageWindowState& w = Window();
    // Any id outside kMenuSnoozeDay..kMenuMarkAllSeen goes to the export handler.
    if (id < kMenuSnoozeDay || id > kMenuMarkAllSeen) {
        RunExportItem(kMessageResultList, id);
        return;
    }
    if (id == kMenuMarkAllSeen) {
        // Only listed rows are marked; rows left out of the list keep their checksum.
        for (const std::size_t listed : w.listed) {
            MarkSeen(w.rows[listed]);
        }
        RebuildList();
        return;
    }
    // The rows may have been replaced while the menu was open.
    const int index = w.menu_on_record ? RowIndexOfKey(w.menu_key) : -1;
    if (index < 0) {
        return;
    }
    ResultRow& row = w.rows[static_cast<std::size_t>(index)];
    switch (id) {
        case kMenuSnoozeDay:
        case kMenuSnoozeWeek:
        case kMenuSnoozeMonth:
            // A HiddenTill after today shows as the letter A in StatusLetters.
            row.HiddenTill = SnoozeUntil(id);
            break;
        case kMenuMarkDeleted:
            FlipFlag(row.Deleted);
            break;
        case kMenuMarkNoNotification:
            FlipFlag(row.NoNotification);
            break;
        case kMenuMarkIfChanged:
            FlipFlag(row.IfChanged);
            break;
        case kMenuMarkSeen:
            MarkSeen(row);
            break;
        default:
            return;
    }
    // Remembered so the rebuild selects the record the menu was opened on.
    w.SelectedKey = row.key;
    MarkEdited(static_cast<std::size_t>(index));
}

// The selection indexes `listed` directly; with UsePlugin 1 the key and the values, joined by line
// feeds, go to the plugin, otherwise the key goes to the clipboard.
void ActivateResultRow() {
    const MessageWindowState& w = Window();
    const int selected = p::ControlState(kMessageResultList);
    if (selected < 0 || static_cast<std::size_t>(selected) >= w.listed.size()) {
        return;
    }
    const ResultRow& row = w.rows[w.listed[static_cast<std::size_t>(selected)]];
    if (Settings().UsePlugin == 1) {
        std::string joined;
        for (std::size_t k = 0; k < row.values.size(); ++k) {
            if (k > 0) {
                joined += '\n';
            }
            joined += row.values[k];
        }
        ReportPluginCall(RunPluginAction(row.key, joined));
        return;
    }
    // Kept before the cell is overwritten, so that the key can be written back.
    const std::string key = row.key;
    p::SetClipboardText(key);
    // The key cell reads "copied" for kCopiedShownRounds pump rounds, then shows the key again.
    p::SetListCell(kMessageResultList, selected, kKeyColumn, "copied");
    PumpEvents(kCopiedShownRounds);
    p::SetListCell(kMessageResultList, selected, kKeyColumn, key);
}

void ShowRecordPropertiesHelp() {
    // Lines are joined with CR LF for the message box.
    std::string text = kHelpLines[0];
    for (std::size_t i = 1; i < std::size(kHelpLines); ++i) {
        text.append("\r\n").append(kHelpLines[i]);
    }
    p::ShowMessageBox(p::MessageIcon::Information, p::MessageButtons::Ok, text);
}

void ConfirmMessageWindow() {
    const std::vector<ResultRow>& rows = Window().rows;
    // The save is tried once; each key that cannot be stored gets its own warning, whether or not
    // the save worked.
    const bool saved = SaveRecordProperties(rows);
    if (!saved) {
        p::ShowMessageBox(p::MessageIcon::Error, p::MessageButtons::Ok, StoreNotWritableText());
    }
    for (const std::string& key : UnstorableEditedKeys(rows)) {
        p::ShowMessageBox(p::MessageIcon::Warning, p::MessageButtons::Ok,
                          "Die Eigenschaften des Datensatzes '" + ReadableKey(key) +
                              "' können nicht gespeichert werden: der Schlüssel enthält ']' "
                              "oder einen Zeilenumbruch.");
    }
    // A save that failed has said why; the edits stay on screen, so that the
    // user can try again or close the window knowingly.
    if (saved) {
        CloseMessageWindow();
    }
}

void CloseMessageWindow() {
    // Returns at once if the window is not open, so a second call does nothing.
    if (!p::IsWindowOpen(p::kMessageWindow)) {
        return;
    }
    MessageWindowState& w = Window();
    ProgramSettings& settings = Settings();
    KeepWindowPlace(p::kMessageWindow, kMessagePlace);
    // Widths are kept only when columns are not sized automatically; the loop covers the status
    // column and the run columns, bounded by the list's columns and the settings array, so with
    // column_count 3 and room enough, widths 0 to 3 are stored.
    if (settings.AutoColumnWidth == 0) {
        const int columns = p::ListColumnCount(kMessageResultList);
        for (int i = 0; i <= w.column_count && i < columns && i < kColumnWidthCount; ++i) {
            settings.Message_Resultgrid_Columns[static_cast<std::size_t>(i)] =
                p::ListColumnWidth(kMessageResultList, i);
        }
    }
    p::RemoveShortcut(p::kMessageWindow, kMenuMessageReturn);
    p::RemoveShortcut(p::kMessageWindow, kMenuHelpMessage);
    // The list is cleared while the window still exists.
    ClearResultList(p::kMessageWindow, kMessageResultList);
    // The about window keeps the main window disabled while it is open.
    if (!p::IsWindowOpen(p::kAboutWindow)) {
        p::SetWindowEnabled(p::kMainWindow, true);
    }
    p::CloseWindow(p::kMessageWindow);
    w.rows = {};
    w.listed.clear();
    w.column_names.clear();
    w.column_count = 0;
    // Automatic mode is updated last, after the window is closed and its state emptied.
    UpdateAutomaticMode();
}

bool MessageWindowOpen() {
    return p::IsWindowOpen(p::kMessageWindow);
}

const std::string& SelectedKey() {
    return Window().SelectedKey;
}

int SelectedPropertyRow() {
    return Window().SelectedPropertyRow;
}

// The next panel fill selects the key row.
void ResetSelectedPropertyRow() {
    Window().SelectedPropertyRow = 0;
}

// After a run that showed nothing, these are still the previous run's rows, since TakeRunRows
// keeps them then.
const std::vector<ResultRow>& MessageRows() {
    return Window().rows;
}

}  // namespace quarnel
