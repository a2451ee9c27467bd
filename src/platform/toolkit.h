// The windowing toolkit as the program sees it: windows, controls and menu
// items by number, an event queue, modal dialogs through a replaceable seam.
// No toolkit type crosses this header; all texts are UTF-8.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rect.h"

namespace quarnel::platform {

// ---------------------------------------------------------------- lifetime

// Creates the application object once per process (later calls only reset
// state), loads the German translation of the standard buttons, the
// program's font and icon. Returns false when no display can be opened.
bool InitToolkit(int argc, char** argv);
// Closes every window, removes the tray icon, frees pop-up menus, images and
// fonts, and empties the event queue. The application object stays.
void ReleaseToolkit();

// ---------------------------------------------------------------- events

enum class EventKind {
    None,         // the wait timed out
    Menu,         // menu item or keyboard shortcut; id = item id
    Gadget,       // a control reported something; id = control id, type = sub-kind
    KeyRelease,   // key = Windows virtual key code (F1 112, F8 119, Return 13, Escape 27)
    RightButton,  // right mouse button pressed inside the window
    Tray,         // tray icon; type 1 = right button released, 0 = left click, 3 = double click
    Resized,      // the window's size changed
    Close,        // the window's close box
};

// Gadget sub-kinds.
inline constexpr int kGadgetChanged = 0;      // click, toggle, text or index change
inline constexpr int kGadgetDoubleClick = 2;  // report list: left double click
inline constexpr int kGadgetTextEdited = 5;   // editable drop-down: its text was edited
inline constexpr int kGadgetFocus = 6;        // a text field gained or lost the focus
// Report list: a context menu was asked for (right click, the menu key); a
// click on a row selects it first. The event's row is the selected row.
inline constexpr int kGadgetContextMenu = 7;
inline constexpr int kGadgetCopy = 8;  // report list: Ctrl+C; the event's row is the selected row
inline constexpr int kGadgetSelectionChange = 768;  // report list: selected row changed
inline constexpr int kTrayRightRelease = 1;

inline constexpr int kKeyTab = 9;
inline constexpr int kKeyReturn = 13;
inline constexpr int kKeyEscape = 27;
inline constexpr int kKeyF1 = 112;
inline constexpr int kKeyF8 = 119;
inline constexpr int kKeyF10 = 121;

struct Event {
    // Written {kind, window, id, type, key}; later fields may be left out.
    constexpr Event(EventKind kind_ = EventKind::None, int window_ = -1, int id_ = 0, int type_ = 0,
                    int key_ = 0, int row_ = -1)
        : kind(kind_), window(window_), id(id_), type(type_), key(key_), row(row_) {}
    EventKind kind;
    int window;
    int id;
    int type;
    int key;
    int row;  // report list: the row the event concerns, -1 none
};

// The next queued event, waiting at most `ms` milliseconds (the toolkit runs
// meanwhile); kind None on timeout.
Event WaitEvent(int ms);
// One pending event without waiting (the toolkit processes its own events
// once first); kind None when nothing is pending.
Event TakeEvent();
// One event already queued, without letting the toolkit take new input:
// for loops that ask after every row and let the toolkit run less often.
Event TakeQueuedEvent();
// Lets the toolkit paint and drops everything queued.
void DrainEvents();
// Lets the toolkit paint and queue new input, without taking any event:
// for waits during which input must wait its turn.
void LetToolkitRun();
// How many events are queued now: a mark for TakeQueuedEventsIf.
int QueuedEventCount();
// Takes the queued events from position `first` on that `which` picks out
// of the queue; the others stay queued in their order. Returns how many
// were taken.
int TakeQueuedEventsIf(const std::function<bool(const Event&)>& which, int first = 0);
// Queues an event as if the toolkit had produced it.
void PostEvent(const Event& event);

// ---------------------------------------------------------------- windows

inline constexpr int kMainWindow = 0;
inline constexpr int kSettingsWindow = 1;
inline constexpr int kMessageWindow = 2;
inline constexpr int kAboutWindow = 3;
inline constexpr int kDateWindow = 4;
inline constexpr int kHistoryWindow = 5;

struct WindowOptions {
    std::string title;
    Rect geometry;  // outer top-left corner; client size (menu bar excluded)
    bool sizable = true;
    bool minimize_box = true;
    bool maximize_box = true;
    bool menu_bar = false;
    int status_parts = 0;  // 0: no status bar
    int owner = -1;        // owning window, or -1
    bool stay_on_top = false;
};

enum class ShowState { Hidden, Normal, Minimized, Maximized };

// Opens the window hidden. An open window of the same number is closed first.
bool OpenWindow(int window, const WindowOptions& options);
void CloseWindow(int window);
bool IsWindowOpen(int window);
void SetWindowTitle(int window, const std::string& title);
std::string WindowTitle(int window);
void ShowWindow(int window, ShowState state);
bool IsWindowVisible(int window);
bool IsWindowMinimized(int window);
void SetWindowEnabled(int window, bool enabled);
bool IsWindowEnabled(int window);
// A window owned by one that stays on top stays on top as well.
void SetWindowStayOnTop(int window, bool on_top);
bool IsWindowStayOnTop(int window);
void ActivateWindow(int window);
// Whether the window is the one with the keyboard focus of the program.
bool IsWindowActive(int window);
// Outer position and client size (menu bar excluded, status bar included).
Rect WindowGeometry(int window);
void SetWindowGeometry(int window, const Rect& geometry);
void SetMinimumClientSize(int window, int width, int height);
// Width of the client area, 0 when the window is not open.
int ClientWidth(int window);
// Places a window centred on another one.
void CenterWindowOn(int window, int other);
// Size of the primary display in pixels.
Rect PrimaryDisplaySize();

// ---------------------------------------------------------------- controls

enum class ControlKind {
    Frame,             // group box; an empty text draws no caption
    Label,             // plain text, may wrap
    Button,            // push button with a caption ("&" marks the mnemonic)
    ImageButton,       // push button showing an image
    CheckBox,          // state 0/1
    OptionButton,      // radio button; a group starts at an option with `group_start`
    TextField,         // one-line text
    PasswordField,     // one-line text shown masked
    MultiLineEdit,     // plain multi-line editor, Return inserts a line break
    RichTextField,     // multi-line field with selection access, scroll bars both ways
    ComboBox,          // drop-down list, not editable; state = selected index or -1
    EditableComboBox,  // drop-down list with a text field
    ReportList,        // columns, whole-row single selection, row colours
    Tabs,              // page control; state = shown page; text: page titles, one per line
    Splitter,          // created over two existing controls, see CreateSplitter
    DatePicker,        // drop-down date; value as date value (see DateValue)
    Image,             // shows an image
    TextView,          // read-only multi-line text with scroll bars
    Chart,             // lines over a time axis, see SetChart
};

enum Anchor : int {
    kAnchorNone = 0,
    kAnchorLeft = 1,
    kAnchorTop = 2,
    kAnchorRight = 4,
    kAnchorBottom = 8,
    kAnchorTopLeft = kAnchorLeft | kAnchorTop,
    kAnchorAll = kAnchorLeft | kAnchorTop | kAnchorRight | kAnchorBottom,
};

struct ControlOptions {
    ControlKind kind = ControlKind::Label;
    int id = 0;  // unique across all windows; the program's private ids are 1000 and up
    int window = 0;
    int parent_tabs = -1;  // id of a Tabs control to place it on, or -1 for the window itself
    int page = 0;          // page of `parent_tabs`
    Rect rect;             // x, y, width, height in the parent's design coordinates
    std::string text;      // caption or initial text
    int anchors = kAnchorTopLeft;  // which parent edges the control keeps its distance to
    int image = -1;                // image number for ImageButton and Image
    bool group_start = false;      // OptionButton: first of its group
};

bool CreateControl(const ControlOptions& options);
// Creates a splitter with id `id` at `rect` that holds control `first` above
// control `second`, separator `handle` pixels thick in the middle.
bool CreateSplitter(int id, int window, const Rect& rect, int first, int second, int handle,
                    int anchors);
bool ControlExists(int id);
Rect ControlGeometry(int id);  // relative to its parent, as laid out now
void SetControlText(int id, const std::string& text);
std::string ControlText(int id);
void SetControlState(int id, int state);
int ControlState(int id);
void SetControlEnabled(int id, bool enabled);
bool IsControlEnabled(int id);
bool IsControlVisible(int id);
// An image button is named by its tool tip unless it has a name of its own.
void SetToolTip(int id, const std::string& text);
// The name assistive tools (a screen reader) read for the control.
void SetAccessibleName(int id, const std::string& name);
std::string ToolTip(int id);
void SetControlImage(int id, int image);
void SetControlFont(int id, int font);
void SetFocus(int id);
// Id of the control with the keyboard focus in `window`, or -1.
int FocusedControl(int window);
// Sets a page's title; pages up to `page` are added as needed.
void SetTabTitle(int tabs_id, int page, const std::string& title);
std::string TabTitle(int tabs_id, int page);

// Drop-down items.
void ClearItems(int id);
void AddItem(int id, const std::string& text);
int ItemCount(int id);
std::string ItemText(int id, int index);
void SetItemText(int id, int index, const std::string& text);

// Names a text field offers while the user types: a chosen one becomes
// the field's text, any other text can still be typed. Replaces the names
// offered before.
void SetControlCompletions(int id, const std::vector<std::string>& completions);
std::vector<std::string> ControlCompletions(int id);

// Rich-text field.
std::string SelectedText(int id);
void SetSelection(int id, int start, int end);

// Report list. Rows live in a model; cells are UTF-8 texts.
struct ListColumn {
    std::string title;
    int width = 100;
};
void SetListColumns(int id, const std::vector<ListColumn>& columns);
int ListColumnCount(int id);
std::string ListColumnTitle(int id, int column);
int ListColumnWidth(int id, int column);
void SetListColumnWidth(int id, int column, int width);
void AutoSizeListColumns(int id);
void ClearList(int id);
// Replaces all rows at once.
void SetListRows(int id, std::vector<std::vector<std::string>> rows);
// Appends one row; views update lazily, so appending row by row stays cheap.
void AppendListRow(int id, std::vector<std::string> row);
void RemoveListRow(int id, int row);
int ListRowCount(int id);
std::string ListCell(int id, int row, int column);
void SetListCell(int id, int row, int column, const std::string& text);
// Background colour as 0xRRGGBB; -1 restores the default.
void SetListRowColor(int id, int row, std::int32_t rgb);
std::int32_t ListRowColor(int id, int row);
// Suspends and resumes painting of a list while it changes row by row.
void SetListRedraw(int id, bool on);
// Rows without a colour of their own show `rgb` at every other place,
// counted from the top as the list shows them (-1: none).
void SetListStripeColor(int id, std::int32_t rgb);

// Sorting. A list made sortable sorts by a column when its title is clicked
// and reverses at the next click. Rows keep their numbers (the order they
// were added in) in every call of this header; only the places they are
// shown at change. A sort holds while the list keeps its column titles,
// also through emptying and refilling it; other titles show the rows as
// added again.
void SetListSortable(int id, bool sortable);
// Sorts as a click would; column -1 shows the rows as added.
void SortList(int id, int column, bool ascending);
// The column the list is sorted by, -1 when none.
int ListSortColumn(int id);
bool ListSortAscending(int id);
// The row shown at `place` (0 at the top), and the place `row` is shown
// at; -1 outside the list.
int ListRowAt(int id, int place);
int ListRowPlace(int id, int row);
// What a cell is when a list sorts: the program tells numbers and dates
// (with a number that orders each kind), the rest is text, ordered by the
// collation of the user's locale. Kinds sort in this order.
enum class CellKind { Empty, Number, Date, Text };
struct CellSortValue {
    CellKind kind = CellKind::Text;
    long double number = 0;
};
using CellReader = std::function<CellSortValue(std::string_view)>;
// One reader for every list; without one, every cell is text.
void SetListCellReader(CellReader reader);

// Date picker: signed 32-bit local seconds since 01.01.1970 00:00:00.
void SetDateValue(int id, std::int32_t value);
std::int32_t DateValue(int id);
void SetDateRange(int id, std::int32_t first, std::int32_t last);

// Chart: series of values over local wall-clock seconds (counted as UTC, as
// LocalNow gives them). Resting the pointer on the chart shows, as a tool
// tip, the text of the tipped point nearest in time.
struct ChartPoint {
    std::int64_t time = 0;
    double value = 0;
};
struct ChartSeries {
    std::string name;  // in the legend
    std::int32_t rgb = 0;
    bool marks_only = false;  // points marked, not joined by a line
    std::vector<ChartPoint> points;
};
struct ChartContent {
    std::int64_t first = 0;  // the time axis's range
    std::int64_t last = 0;
    std::vector<ChartSeries> series;
    // What the tool tip says near a time; ascending times.
    std::vector<std::pair<std::int64_t, std::string>> tips;
};
void SetChart(int id, ChartContent content);
// Points a series was given; -1 when there is no such series. A series of
// more points than the plot can show apart is drawn from fewer, every peak
// and dip kept.
int ChartPointCount(int id, int series);
// The tool tip the chart showed last, "" before any.
std::string ChartToolTip(int id);

// ---------------------------------------------------------------- menus

// Menu bar of a window: `AddMenu` returns a menu handle for `AddMenuItem`.
// "&" in a title marks its Alt mnemonic; F10 opens the first menu.
int AddMenu(int window, const std::string& title);
// Pop-up menus and submenus; `parent` is a menu handle or -1 for a new pop-up.
int CreatePopupMenu();
int AddSubmenu(int menu, const std::string& title);
void AddMenuItem(int menu, int id, const std::string& caption, int image = -1);
void AddMenuSeparator(int menu);
// An item with a check mark that shows `checked`.
void AddMenuCheckItem(int menu, int id, const std::string& caption, bool checked);
void FreeMenu(int menu);
// Shows a pop-up menu at the mouse position; the chosen item arrives as a
// menu event of `window`.
void ShowPopupMenu(int menu, int window);
// The items of a pop-up menu, for inspection: id (-1 separator, -2 submenu) and caption.
struct MenuEntry {
    int id = -1;
    std::string caption;
    int image = -1;
    int submenu = -1;
};
std::vector<MenuEntry> MenuEntries(int menu);
// Screen place of a pop-up menu that is shown; empty when it is not.
Rect PopupMenuGeometry(int menu);
void SetMenuItemChecked(int window, int id, bool checked);
bool IsMenuItemChecked(int window, int id);
std::string MenuItemCaption(int window, int id);
// Menu captions of a window's menu bar, in order, without their mnemonic "&".
std::vector<std::string> MenuTitles(int window);

// Keyboard shortcuts: `key` is a virtual key code, `alt` adds the Alt key.
void AddShortcut(int window, int key, bool alt, int id);
void RemoveShortcut(int window, int id);

// ---------------------------------------------------------------- status bar

enum class Align { Left, Right };
// Right edges of the parts in client pixels, all set at once.
void SetStatusParts(int window, const std::vector<int>& right_edges);
std::vector<int> StatusParts(int window);
void SetStatusText(int window, int part, const std::string& text, Align align);
std::string StatusText(int window, int part);
void SetStatusIcon(int window, int part, int image);
int StatusIcon(int window, int part);
// Pixel width of a text in the default font.
int MeasureText(const std::string& text);
// Suspends and resumes repainting of a window's status bar.
void SetStatusRedraw(int window, bool on);

// ---------------------------------------------------------------- images and fonts

// Registers an image under a number from an XPM picture; `name` is what a
// screen reader reads where the picture stands alone (a status icon).
bool LoadImageXpm(int number, const char* const* xpm, const std::string& name = {});
bool ImageLoaded(int number);
void FreeImage(int number);
// Sets the icon of every window of the program.
void SetProgramIcon(int number);
bool LoadFont(int number, const std::string& family, int points);
void FreeFont(int number);

// ---------------------------------------------------------------- tray icon

bool TrayAvailable();
// Adds the icon or changes its picture.
void ShowTrayIcon(int image);
void SetTrayToolTip(const std::string& text);
std::string TrayToolTip();
void RemoveTrayIcon();
bool IsTrayIconShown();
int TrayIconImage();

// ---------------------------------------------------------------- desktop notification

// Shows a notification through the desktop's notification service on the
// session bus, without waiting for the service; a click on it queues
// `on_click`. Where no service answers, the tray icon's balloon shows it.
void ShowDesktopNotification(const std::string& summary, const std::string& body,
                             const Event& on_click);
// The last balloon the tray icon was asked for, summary and body on two
// lines (for inspection); empty when there was none.
std::string TrayBalloonText();

// ---------------------------------------------------------------- dialogs

enum class MessageIcon { Information, Warning, Error, Question };
enum class MessageButtons { Ok, YesNo };
enum class Answer { Ok, Yes, No, Cancel };

struct DialogRequest {
    bool date = false;  // date dialog instead of a message box
    MessageIcon icon = MessageIcon::Information;
    MessageButtons buttons = MessageButtons::Ok;
    std::string text;
    std::string detail;  // shown behind the box's details button; empty: none
    std::int32_t date_value = 0;
    std::int32_t date_first = 0;
    std::int32_t date_last = 0;
    bool save_file = false;  // file-save dialog: `text` is its title, `file_name` the proposal
    std::string file_name;
};
struct DialogAnswer {
    // Written {answer, date_value}; the file name may be left out.
    DialogAnswer(Answer answer_ = Answer::Ok, std::int32_t date_value_ = 0,
                 std::string file_name_ = {})
        : answer(answer_), date_value(date_value_), file_name(std::move(file_name_)) {}
    Answer answer;
    std::int32_t date_value;
    std::string file_name;  // save_file: the chosen file
};
using DialogHandler = std::function<DialogAnswer(const DialogRequest&)>;

// Replaces the dialog handler; an empty handler restores the real dialogs.
void SetDialogHandler(DialogHandler handler);
// Modal message box titled "Quarnel". Text and detail are shortened first.
Answer ShowMessageBox(MessageIcon icon, MessageButtons buttons, const std::string& text,
                      const std::string& detail = "");
// A text as it may be shown in a message box or a status field: longer
// texts (from files, from a driver) are cut between characters at
// kDisplayTextLimit bytes, the cut marked with "…".
inline constexpr std::size_t kDisplayTextLimit = 16 * 1024;
std::string ShortenForDisplay(const std::string& text);
// Modal date dialog; returns false when cancelled.
bool AskDate(std::int32_t& value, std::int32_t first, std::int32_t last);
// Modal file-save dialog titled `title`, proposing `path`; asks before an
// existing file is replaced. False when cancelled.
bool AskSaveFileName(std::string& path, const std::string& title);

// ---------------------------------------------------------------- clipboard

void SetClipboardText(const std::string& text);
std::string ClipboardText();
// A text as the toolkit shows it, in valid UTF-8: a byte outside any valid
// sequence becomes its Windows-1252 character.
std::string DisplayedUtf8(std::string_view text);

// ---------------------------------------------------------------- driving (tests, benches)

// Real toolkit input, delivered to the widget as a user's would be.
void SimulateClick(int id);
void SimulateKeyRelease(int id, int key);
// A key press at the control, as typed: window shortcuts and mnemonics see it.
void SimulateKeyPress(int id, int key, bool alt = false);
// A whole stroke (modifiers pressed first, released last) where the keyboard
// points: an open pop-up menu, else the window's focus.
enum KeyModifier : int { kModifierShift = 1, kModifierCtrl = 2, kModifierAlt = 4 };
void SimulateKeyStroke(int window, int key, int modifiers = 0);
void SimulateDoubleClick(int list_id, int row);
// A context menu asked for on a list: by the right mouse button on `row`, or
// (row -1) by the menu key where the list's selection is.
void SimulateContextMenu(int list_id, int row);
// Runs `action` (for example a click) the next time the toolkit takes its
// input: input that arrives while a handler waits for the driver.
void SimulateWhenToolkitRuns(std::function<void()> action);
// Runs `action` (for example a click) right after list `list_id` has
// reached `rows` rows: input that arrives while a long fill is under way.
void SimulateDuringListFill(int list_id, int rows, std::function<void()> action);
void SimulateCloseBox(int window);
void SimulateMinimize(int window);
void SimulateResize(int window, int client_width, int client_height);
// Runs a pending pop-up menu's item as if the user had chosen it.
void SimulateMenuChoice(int window, int id);
// What input from outside the program (a pointer driver) aims at: a native
// window and a point in its own coordinates; window 0 while the target is
// not on the screen.
struct NativeSpot {
    std::uint64_t window = 0;
    int x = 0;
    int y = 0;
};
// The middle of a menu-bar menu's title (given without its "&").
NativeSpot MenuTitleSpot(int window, const std::string& title);
// The middle of a control while its window is on the screen.
NativeSpot ControlSpot(int id);
// The middle of a list's column title while its window is on the screen.
NativeSpot ListColumnTitleSpot(int list_id, int column);
// A left click on a list's column title.
void SimulateColumnTitleClick(int list_id, int column);
// Where a value at a time lies in a chart while it is on the screen.
NativeSpot ChartSpot(int id, std::int64_t time, double value);
// The middle of an item of a menu of the window that is open.
NativeSpot MenuItemSpot(int window, int id);
// Whether the window is on the screen now, not only asked to be shown.
bool IsWindowExposed(int window);
// The window's id on the display, for tools outside the program; 0 while
// it has none.
std::uint64_t NativeWindow(int window);
// Whether a control's caption is shown whole at the control's width.
bool CaptionFits(int id);
// Saves a picture of the window to a PNG file.
bool GrabWindow(int window, const std::string& png_path);

// The window as assistive tools see it: itself, then every shown object
// depth first in the toolkit's order, with the role a screen reader
// announces ("frame", "push button", "status bar") and its name. Lists and
// drop-downs count as one object, without their rows.
struct AccessibleNode {
    std::string role;
    std::string name;
    int depth = 0;
};
std::vector<AccessibleNode> AccessibleTree(int window);
// Title of the window's menu-bar menu that is open, "" when none is.
std::string OpenMenuTitle(int window);
// Whether mnemonics are drawn underlined now (only while Alt is held).
bool MnemonicsShown();

}  // namespace quarnel::platform
