// Shared registry of the Qt toolkit layer: windows by number, controls by id,
// images, fonts, menus by handle and the event queue. Private to src/platform.
#pragma once

#include <QAbstractTableModel>
#include <QCollator>
#include <QComboBox>
#include <QFont>
#include <QKeySequence>
#include <QPixmap>
#include <QPointer>
#include <QTabWidget>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/toolkit.h"

class QApplication;
class QButtonGroup;
class QEventLoop;
class QLabel;
class QMenu;
class QMenuBar;
class QShortcut;
class QSystemTrayIcon;
class QTreeView;

namespace quarnel::platform::detail {

// ---------------------------------------------------------------- texts

// Valid UTF-8 is decoded as such; a byte outside any valid sequence is taken
// as its Windows-1252 character, so files in that code page keep their umlauts.
QString FromUtf8(std::string_view text);
std::string ToUtf8(const QString& text);
// "&Speichern" -> "Speichern", "A && B" -> "A & B": the name assistive tools read.
QString StripMnemonics(const QString& caption);
// "&Programm" -> "Programm", "A && B" stays: the caption as the program wrote it
// without its mnemonic.
QString WithoutMnemonicMarker(const QString& caption);

// Windows virtual key codes <-> Qt keys; 0 when there is no counterpart.
int VirtualKeyOf(int qt_key);
int QtKeyOf(int virtual_key);

// Date values: local wall-clock seconds counted as UTC.
QDate DateOfValue(std::int32_t value);
std::int32_t ValueOfDate(QDate date, std::int32_t time_of_day);

// ---------------------------------------------------------------- widgets

class WindowWidget final : public QWidget {
public:
    WindowWidget(int number, QWidget* owner, Qt::WindowFlags flags)
        : QWidget(owner, flags), number_(number) {}
    // Set before the program closes the window itself: that close is real.
    bool closing = false;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int number_;
};

class TabsWidget final : public QTabWidget {
public:
    using QTabWidget::QTabWidget;
    // Size of a page when the whole control has size `outer`.
    QSize PageSizeFor(QSize outer) const;
};

class ComboWidget final : public QComboBox {
public:
    ComboWidget(int window, int id, QWidget* parent)
        : QComboBox(parent), window_(window), id_(id) {}
    void showPopup() override;
    void hidePopup() override;
    // The index change of a user's choice was reported; its `activated` is not.
    bool change_reported = false;

private:
    int window_;
    int id_;
};

// Rows as UTF-8 texts, turned into QStrings only when a view asks. Appended
// rows are told to the views in batches (`Flush`). Rows keep the numbers of
// the order they were added in; a sort changes only the places the views
// show them at.
class ListModel final : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent) const override;
    int columnCount(const QModelIndex& parent) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetColumns(std::vector<std::string> titles);
    void SetRows(std::vector<std::vector<std::string>> rows);
    void Append(std::vector<std::string> row);
    void Flush();
    void Remove(int row);
    // A changed cell keeps its row's place until the list is sorted again.
    void SetCell(int row, int column, std::string text);
    void SetColor(int row, std::int32_t rgb);
    void SetStripe(std::int32_t rgb);
    bool HasPending() const { return rows_.size() > shown_; }
    // Whether telling the views now is worth its cost: a view lays out all its
    // rows again on every insertion, so a long list takes appended rows in
    // growing batches, and at least a few times a second.
    bool FlushDue() const;

    // Column -1, or one the list does not have, shows the rows as added.
    void Sort(int column, bool ascending);
    // The column the shown rows are sorted by, -1 when none.
    int SortColumn() const;
    bool SortAscending() const { return ascending_; }

    const std::vector<std::string>& Titles() const { return titles_; }
    std::size_t RowCount() const { return rows_.size(); }
    const std::vector<std::string>& Row(std::size_t row) const { return rows_[row]; }
    // The row's own colour, else the stripe of its place.
    std::int32_t Color(std::size_t row) const;
    // Row shown at `place` and place of `row`, both below RowCount() after a Flush.
    std::size_t RowAt(std::size_t place) const { return order_.empty() ? place : order_[place]; }
    std::size_t PlaceOf(std::size_t row) const { return places_.empty() ? row : places_[row]; }

private:
    struct SortKey {
        CellKind kind = CellKind::Text;
        long double number = 0;
        std::optional<QCollatorSortKey> text;
    };
    SortKey KeyOf(std::size_t row);
    bool Before(std::size_t a, std::size_t b) const;
    // Keys of the rows from `first` on, for the sort column.
    void MakeKeys(std::size_t first);
    // Shows the rows in `order` (empty: as added), keeping the views'
    // selection and current row on the same rows.
    void Reorder(std::vector<std::size_t> order);
    // The same without telling the views: inside a reset.
    void SetOrder(std::vector<std::size_t> order);
    std::vector<std::size_t> SortedOrder();

    std::vector<std::string> titles_;
    std::vector<std::vector<std::string>> rows_;
    std::vector<std::int32_t> colors_;  // per row, -1 for the default background
    std::int32_t stripe_ = -1;
    std::size_t shown_ = 0;  // rows the views know of
    std::chrono::steady_clock::time_point flushed_at_;

    // The sort asked for, and the titles it was asked for under: it holds
    // while the list has these titles.
    int sort_column_ = -1;
    bool ascending_ = true;
    std::vector<std::string> sort_titles_;
    std::vector<std::size_t> order_;   // place -> row; empty: as added
    std::vector<std::size_t> places_;  // row -> place; empty: as added
    std::vector<SortKey> keys_;        // per row, for the sort column
    std::optional<QCollator> collator_;
};

// ---------------------------------------------------------------- registry

struct StatusPart {
    QLabel* label = nullptr;
    QLabel* icon = nullptr;
    int edge = 0;
    int image = -1;
};

struct ShortcutEntry {
    int id = 0;
    QShortcut* shortcut = nullptr;
};

struct WindowRecord {
    int number = -1;
    int owner = -1;
    QPointer<WindowWidget> widget;
    QMenuBar* menu_bar = nullptr;
    QWidget* content = nullptr;
    QWidget* status_bar = nullptr;
    std::vector<StatusPart> parts;
    QSize design_area;  // the content area at design time: controls keep their distances to it
    int menu_height = 0;
    int status_height = 0;
    bool sizable = true;
    bool enabled = true;
    std::vector<int> controls;  // in creation order, which is also layout order
    std::vector<ShortcutEntry> shortcuts;
    std::vector<int> menus;  // menu bar menus by handle
    int last_popup = -1;
    QButtonGroup* option_group = nullptr;  // the option group being filled
};

struct ControlRecord {
    int id = 0;
    int window = 0;
    ControlKind kind = ControlKind::Label;
    QPointer<QWidget> widget;
    int parent_tabs = -1;
    int page = 0;
    QRect design;       // in the parent's design coordinates
    QSize area_design;  // the parent's size at design time
    int anchors = kAnchorTopLeft;
    int image = -1;
    bool in_splitter = false;
    bool named = false;            // has an accessible name of its own, not its tool tip
    std::int32_t time_of_day = 0;  // date picker: kept across the user's date changes
    ListModel* model = nullptr;
};

struct MenuRecord {
    QPointer<QMenu> menu;
    int parent = -1;        // handle of the menu holding it as a submenu
    int window = -1;        // menu bar menus: their window
    int popup_window = -1;  // pop-ups: the window they were last shown for
};

struct TrayState {
    QSystemTrayIcon* icon = nullptr;
    bool shown = false;
    int image = -1;
    std::string tool_tip;
};

// Where the last key or mouse press was delivered, so that its propagation to
// the parents is reported once.
struct InputSeen {
    QPointer<QWidget> widget;
    const QEvent* event = nullptr;
    int type = 0;
    quint64 timestamp = 0;
    int code = 0;
    QPointF position;
};

struct Toolkit {
    QApplication* app = nullptr;
    int argc = 0;
    std::vector<std::string> args;
    std::vector<char*> argv;
    QObject* watcher = nullptr;

    std::map<int, WindowRecord> windows;
    std::map<int, ControlRecord> controls;
    std::map<const QWidget*, int> control_of;
    std::map<int, QPixmap> images;
    std::map<int, QString> image_names;  // what assistive tools read for a picture
    std::map<int, QFont> fonts;
    std::map<int, MenuRecord> menus;
    int next_menu = 1;
    // Where the next pop-up menu of a window opens when the keyboard asked
    // for it: at the selected row, not at a mouse pointer that may be far off.
    int keyboard_menu_window = -1;
    QPoint keyboard_menu_at;
    int program_icon = -1;

    std::deque<Event> queue;
    QEventLoop* waiting = nullptr;
    int quiet = 0;
    std::vector<ListModel*> pending_lists;
    InputSeen input_seen;
    bool alt_held = false;  // mnemonics are underlined meanwhile

    TrayState tray;
    DialogHandler dialog_handler;
    CellReader cell_reader;  // how sorting lists read their cells
};

Toolkit& State();

// Queues an event from the toolkit; dropped while the program itself changes things.
void Push(const Event& event);
// While alive, signals raised by the program's own changes produce no events.
struct Quiet {
    Quiet() { ++State().quiet; }
    ~Quiet() { --State().quiet; }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;
};

WindowRecord* FindWindow(int window);
ControlRecord* FindControl(int id);
// Number of the program window a widget lives in (pop-ups count for the
// window that holds their widget), or -1.
int WindowOfWidget(const QWidget* widget);
// Id of the control a widget belongs to (a child of it included), or -1.
int ControlOfWidget(const QWidget* widget, int window);

void LayoutWindow(WindowRecord& window);
void LayoutControl(ControlRecord& control);
void LayoutStatusBar(WindowRecord& window);
QSize AreaSize(const ControlRecord& control);
void ApplyWindowEnabledStates();
void ForgetControlsOf(int window);
void ForgetMenusOf(int window);
void FreeAllMenus();
void CloseAllWindows();
void RemoveTrayState();

QWidget* MakeReportList(ControlRecord& control, QWidget* parent);
QWidget* MakeChart(ControlRecord& control, QWidget* parent);
// Drops what a chart control kept beside its widget.
void ForgetChart(int id);
// Tells the views of appended rows: all of them, or (`only_due`) those whose
// batch is due, for the calls made every hundred rows.
void FlushLists(bool only_due = false);
int ListSelectedRow(const ControlRecord& control);
void SelectListRow(ControlRecord& control, int row);
std::string ListSelectedText(const ControlRecord& control);

const QPixmap* Image(int number);
QString ImageName(int number);

// Roles for assistive tools, the Alt key's mnemonic underlines and Ctrl+Tab
// out of multi-line fields; once, with the application object.
void InstallKeyboardAccess();
// F10 opens the first menu of the window's menu bar.
void AddMenuBarKeys(WindowRecord& record);

}  // namespace quarnel::platform::detail
