// Windows: frames, menu bar, content area with anchored controls, status
// bar, keyboard shortcuts.
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QResizeEvent>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QWindow>

#include <algorithm>

#include "platform/toolkit_state.h"

namespace quarnel::platform {

namespace detail {

// Only a close the program started itself, marked by `closing` as CloseWindow sets it, is
// accepted; any other close, from the close box or SimulateCloseBox, is refused and reported as a
// Close event for the program to act on.
void WindowWidget::closeEvent(QCloseEvent* event) {
    if (closing) {
        event->accept();
        return;
    }
    // The close box only asks; the program decides whether the window goes.
    event->ignore();
    Push({EventKind::Close, number_, 0, 0, 0});
}

// The layout runs on every resize, hidden or not, but only for the widget its number's record
// still holds; a widget whose record is gone or belongs to another widget is left alone.
void WindowWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    WindowRecord* record = FindWindow(number_);
    if (record == nullptr || record->widget != this) {
        return;
    }
    LayoutWindow(*record);
    // Only a visible window reports Resized, and only for a real change of size. Resizes made
    // inside a Quiet scope, as from OpenWindow or ShowWindow, are dropped by Push.
    if (isVisible() && event->size() != event->oldSize()) {
        Push({EventKind::Resized, number_, 0, 0, 0});
    }
}

// Asks the style where the page area of a tab frame of size `outer` would be, so the result
// follows the tab bar and frame widths of the current style; a negative size is clamped to zero.
QSize TabsWidget::PageSizeFor(QSize outer) const {
    QStyleOptionTabWidgetFrame option;
    initStyleOption(&option);
    option.rect = QRect(QPoint(0, 0), outer);
    const QRect contents = style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this);
    return QSize(std::max(0, contents.width()), std::max(0, contents.height()));
}

namespace {

// Example: a font 14 pixels high gives 20, the minimum; one 17 pixels high gives 23.
int StatusBarHeight() {
    return std::max(20, QFontMetrics(QApplication::font()).height() + 6);
}

// The probe takes the real menu bar's font so that its text height matches; the larger of both
// hints wins, so a filled bar keeps its own height.
int MenuBarHeight(QMenuBar* menu_bar) {
    // An empty menu bar may claim no height; measure one with an item.
    QMenuBar probe;
    probe.setFont(menu_bar->font());
    probe.addMenu(QStringLiteral("X"));
    return std::max(menu_bar->sizeHint().height(), probe.sizeHint().height());
}

// The label is a child of the status bar and its icon a hidden child of the label, so deleting the
// label takes the icon with it. The accessible name stays empty until SetStatusText gives the part
// a text.
void AddStatusPart(WindowRecord& record) {
    StatusPart part;
    part.label = new QLabel(record.status_bar);
    part.label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    part.label->setTextFormat(Qt::PlainText);
    part.label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    part.label->setAccessibleName(QString());
    part.icon = new QLabel(part.label);
    part.icon->hide();
    // Each new part ends 100 pixels after the previous one, a negative edge counted as 0. Example:
    // edges 100 and 200 give a third part at 300; after an edge of -1 the next part gets 100.
    part.edge = (record.parts.empty() ? 0 : std::max(0, record.parts.back().edge)) + 100;
    record.parts.push_back(part);
}

// The client height the program passes covers the content and the status bar but not the menu bar,
// so only the menu height is added. Example: 300 with a 24-pixel menu bar gives an outer height of
// 324.
QSize OuterSizeFor(const WindowRecord& record, int client_width, int client_height) {
    return QSize(std::max(0, client_width), std::max(0, client_height) + record.menu_height);
}

void ApplyClientSize(WindowRecord& record, int client_width, int client_height) {
    const QSize outer = OuterSizeFor(record, client_width, client_height);
    if (record.sizable) {
        record.widget->resize(outer);
    } else {
        // A fixed size also pins the minimum and maximum, so the user cannot resize the window.
        record.widget->setFixedSize(outer);
    }
    LayoutWindow(record);
}

StatusPart* FindPart(int window, int part) {
    WindowRecord* record = FindWindow(window);
    // A part number below zero or past the last part, or an unknown window, gives null.
    if (record == nullptr || part < 0 || part >= static_cast<int>(record->parts.size())) {
        return nullptr;
    }
    return &record->parts[static_cast<std::size_t>(part)];
}

void ShowPartIcon(StatusPart& part) {
    // A negative image number or one without a pixmap removes the icon and the text's indent.
    const QPixmap* pixmap = part.image >= 0 ? Image(part.image) : nullptr;
    if (pixmap == nullptr) {
        part.icon->hide();
        part.label->setContentsMargins(0, 0, 0, 0);
        return;
    }
    part.icon->setPixmap(*pixmap);
    // A lamp is read by the state it shows.
    part.icon->setAccessibleName(ImageName(part.image));
    part.icon->resize(pixmap->size());
    part.icon->show();
    // The text is indented by the pixmap's width plus 4 pixels so that it starts to the right of
    // the icon.
    part.label->setContentsMargins(pixmap->width() + 4, 0, 0, 0);
}

// Counts the owners above a window. A missing owner record ends the chain, and the count stops at
// 16, so that even an ownership cycle ends.
int Depth(const WindowRecord& record) {
    int depth = 0;
    for (int owner = record.owner; owner >= 0 && depth < 16; ++depth) {
        const WindowRecord* parent = FindWindow(owner);
        owner = parent == nullptr ? -1 : parent->owner;
    }
    return depth;
}

}  // namespace

// For a control on a tab page this is the page size at the tabs widget's current size; without a
// tabs or window record the design size is used, so the control neither grows nor moves.
QSize AreaSize(const ControlRecord& control) {
    if (control.parent_tabs >= 0) {
        const ControlRecord* tabs = FindControl(control.parent_tabs);
        if (tabs == nullptr) {
            return control.area_design;
        }
        return static_cast<const TabsWidget*>(tabs->widget.data())
            ->PageSizeFor(tabs->widget->size());
    }
    const WindowRecord* record = FindWindow(control.window);
    return record == nullptr ? control.area_design : record->content->size();
}

// The control moves or grows by as much as its area has grown since design time. Example: design
// area 400x300 now at 500x350, rect x 10 width 100: right anchor alone gives x 110, left and right
// give width 200. A width or height below zero is clamped to zero; controls inside a splitter and
// controls without a widget are skipped.
void LayoutControl(ControlRecord& control) {
    if (control.in_splitter || control.widget.isNull()) {
        return;
    }
    const QSize area = AreaSize(control);
    const int grow_x = area.width() - control.area_design.width();
    const int grow_y = area.height() - control.area_design.height();
    QRect rect = control.design;
    if ((control.anchors & kAnchorRight) != 0) {
        if ((control.anchors & kAnchorLeft) != 0) {
            rect.setWidth(std::max(0, rect.width() + grow_x));
        } else {
            rect.moveLeft(rect.x() + grow_x);
        }
    }
    if ((control.anchors & kAnchorBottom) != 0) {
        if ((control.anchors & kAnchorTop) != 0) {
            rect.setHeight(std::max(0, rect.height() + grow_y));
        } else {
            rect.moveTop(rect.y() + grow_y);
        }
    }
    control.widget->setGeometry(rect);
}

void LayoutStatusBar(WindowRecord& record) {
    if (record.status_bar == nullptr) {
        return;
    }
    // Example: no icons and one-pixel frames add 4 pixels per part, so edges 100, 200 and -1 give
    // right sides 104 and 208, and the window's full width for the last part.
    const int width = record.status_bar->width();
    const int height = record.status_bar->height();
    // Edges are measured from the texts alone; each part gets the room of its
    // sunken frame and of an icon it shows on top, which the parts after it
    // give up, all but the last one, whose right edge stays with the window's.
    int left = 0;
    int icon_room = 0;
    for (std::size_t i = 0; i < record.parts.size(); ++i) {
        StatusPart& part = record.parts[i];
        icon_room += 2 * part.label->frameWidth() + 2;
        if (!part.icon->isHidden()) {
            icon_room += part.icon->width() + 4;
            // The icon sits 2 pixels inside its label's left side and is centred vertically.
            part.icon->move(2, std::max(0, (height - part.icon->height()) / 2));
        }
        const bool last = i + 1 == record.parts.size();
        // A negative edge stretches the part to the status bar's right side; the last part's edge
        // gets no added room.
        const int right = part.edge < 0 ? width : part.edge + (last ? 0 : icon_room);
        part.label->setGeometry(left, 0, std::max(0, right - left), height);
        // `left` never goes back, so a right side left of the part before gives that part a width
        // of zero instead of overlapping it.
        left = std::max(left, right);
    }
}

void LayoutWindow(WindowRecord& record) {
    const QSize size = record.widget->size();
    int top = 0;
    if (record.menu_bar != nullptr) {
        record.menu_bar->setGeometry(0, 0, size.width(), record.menu_height);
        top = record.menu_height;
    }
    // The status bar never moves above the menu bar. Example: height 40, menu 24, status 22 gives
    // a status top of 24 and content 0 high.
    const int status_top = std::max(top, size.height() - record.status_height);
    record.content->setGeometry(0, top, size.width(), status_top - top);
    if (record.status_bar != nullptr) {
        record.status_bar->setGeometry(0, status_top, size.width(), record.status_height);
        LayoutStatusBar(record);
    }
    // The content area is sized before the controls, since AreaSize reads its current size.
    // Creation order also puts a tabs control before the controls on its pages, which read its new
    // size.
    for (int id : record.controls) {
        if (ControlRecord* control = FindControl(id)) {
            LayoutControl(*control);
        }
    }
}

// Owned windows are Qt children of their owner, and disabling a widget
// disables its children: each window gets back the state the program gave it.
void ApplyWindowEnabledStates() {
    // Records without a widget are skipped.
    std::vector<WindowRecord*> records;
    for (auto& [number, record] : State().windows) {
        if (record.widget != nullptr) {
            records.push_back(&record);
        }
    }
    // Owners come before the windows they own, so each owned window's own setEnabled comes after
    // its owner's state has been passed down to it. The stable sort keeps the map's order by
    // number among windows of equal depth.
    std::stable_sort(
        records.begin(), records.end(),
        [](const WindowRecord* a, const WindowRecord* b) { return Depth(*a) < Depth(*b); });
    for (WindowRecord* record : records) {
        record->widget->setEnabled(record->enabled);
    }
}

// Erases every control of the window, a chart's extra state first, then each widget mapping that
// points at an erased id.
void ForgetControlsOf(int window) {
    Toolkit& g = State();
    for (auto it = g.controls.begin(); it != g.controls.end();) {
        if (it->second.window == window) {
            if (it->second.kind == ControlKind::Chart) {
                ForgetChart(it->first);
            }
            it = g.controls.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = g.control_of.begin(); it != g.control_of.end();) {
        if (g.controls.count(it->second) == 0) {
            it = g.control_of.erase(it);
        } else {
            ++it;
        }
    }
    // The pending list is built again from the controls that remain, so that it keeps no model of
    // an erased control.
    g.pending_lists.clear();
    for (auto& [id, control] : g.controls) {
        if (control.model != nullptr && control.model->HasPending()) {
            g.pending_lists.push_back(control.model);
        }
    }
}

// CloseWindow erases the closed window and every window it owns, so each pass takes the new first
// entry and the loop ends when the map is empty.
void CloseAllWindows() {
    while (!State().windows.empty()) {
        CloseWindow(State().windows.begin()->first);
    }
}

}  // namespace detail

using namespace detail;

// ---------------------------------------------------------------- windows

bool OpenWindow(int window, const WindowOptions& options) {
    Toolkit& g = State();
    if (g.app == nullptr) {
        return false;
    }
    // A number in use is closed first, so that its controls, menus and owned windows are not
    // carried over to the new window.
    CloseWindow(window);
    Quiet quiet;
    // An owner number without a record opens an ownerless window, and its record keeps -1 as
    // owner.
    const WindowRecord* owner = options.owner >= 0 ? FindWindow(options.owner) : nullptr;
    // An owned window without minimize and maximize boxes is a dialog to the
    // window manager; as an ordinary window it would get both boxes anyway.
    const bool dialog = owner != nullptr && !options.minimize_box && !options.maximize_box;
    Qt::WindowFlags flags = (dialog ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint |
                            Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowCloseButtonHint;
    if (options.minimize_box) {
        flags |= Qt::WindowMinimizeButtonHint;
    }
    if (options.maximize_box) {
        flags |= Qt::WindowMaximizeButtonHint;
    }
    // A window manager keeps an ordinary window below one that stays on top,
    // so a dialog of such a window would open hidden behind it.
    if (options.stay_on_top ||
        (owner != nullptr && owner->widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint))) {
        flags |= Qt::WindowStaysOnTopHint;
    }
    WindowRecord& record = g.windows[window];
    // Resetting the record drops anything a previous window of this number left behind.
    record = WindowRecord{};
    record.number = window;
    record.owner = owner != nullptr ? options.owner : -1;
    record.sizable = options.sizable;
    // The owner's widget is the Qt parent, so the window closes with its owner and its enabled
    // state follows its owner's.
    record.widget =
        new WindowWidget(window, owner != nullptr ? owner->widget.data() : nullptr, flags);
    record.widget->setWindowTitle(FromUtf8(options.title));
    // The program icon is set only when an image of that number exists.
    if (const QPixmap* icon = Image(g.program_icon)) {
        record.widget->setWindowIcon(QIcon(*icon));
    }
    if (options.menu_bar) {
        record.menu_bar = new QMenuBar(record.widget);
        record.menu_height = MenuBarHeight(record.menu_bar);
        AddMenuBarKeys(record);
    }
    record.content = new QWidget(record.widget);
    if (options.status_parts > 0) {
        record.status_bar = new QWidget(record.widget);
        record.status_height = StatusBarHeight();
        for (int i = 0; i < options.status_parts; ++i) {
            AddStatusPart(record);
        }
    }
    // Menu bar and status bar take their room from the design client area.
    record.design_area =
        QSize(std::max(0, options.geometry.width),
              std::max(0, options.geometry.height - record.menu_height - record.status_height));
    record.widget->move(options.geometry.x, options.geometry.y);
    ApplyClientSize(record, options.geometry.width, options.geometry.height);
    // A new window under a disabled owner gets its state settled here. The window stays hidden
    // until ShowWindow.
    ApplyWindowEnabledStates();
    return true;
}

void CloseWindow(int window) {
    Toolkit& g = State();
    const auto found = g.windows.find(window);
    if (found == g.windows.end()) {
        return;
    }
    Quiet quiet;
    // Windows it owns are its Qt children and go with it.
    std::vector<int> owned;
    for (const auto& [number, record] : g.windows) {
        if (record.owner == window) {
            owned.push_back(number);
        }
    }
    for (int number : owned) {
        CloseWindow(number);
    }
    ForgetMenusOf(window);
    ForgetControlsOf(window);
    QPointer<WindowWidget> widget = found->second.widget;
    // The record is erased before the widget closes, so its resizeEvent finds no record and lays
    // nothing out; `closing` makes closeEvent accept without pushing Close.
    g.windows.erase(window);
    if (widget != nullptr) {
        widget->closing = true;
        widget->close();
        delete widget.data();
    }
    // The saved press may point at a widget or event of the closed window, so it is dropped.
    g.input_seen = InputSeen{};
}

bool IsWindowOpen(int window) {
    return FindWindow(window) != nullptr;
}

void SetWindowTitle(int window, const std::string& title) {
    if (WindowRecord* record = FindWindow(window)) {
        record->widget->setWindowTitle(FromUtf8(title));
    }
}

// An unknown window gives an empty title.
std::string WindowTitle(int window) {
    const WindowRecord* record = FindWindow(window);
    return record == nullptr ? std::string() : ToUtf8(record->widget->windowTitle());
}

void ShowWindow(int window, ShowState state) {
    WindowRecord* record = FindWindow(window);
    if (record == nullptr) {
        return;
    }
    // Resized and other events caused by the change of state are dropped.
    Quiet quiet;
    switch (state) {
        case ShowState::Hidden:
            record->widget->hide();
            break;
        case ShowState::Normal:
            record->widget->showNormal();
            break;
        case ShowState::Minimized:
            record->widget->showMinimized();
            break;
        case ShowState::Maximized:
            record->widget->showMaximized();
            break;
    }
}

bool IsWindowVisible(int window) {
    const WindowRecord* record = FindWindow(window);
    return record != nullptr && record->widget->isVisible();
}

// False as long as no native window exists for the widget.
bool IsWindowExposed(int window) {
    const WindowRecord* record = FindWindow(window);
    const QWindow* handle = record == nullptr ? nullptr : record->widget->windowHandle();
    return handle != nullptr && handle->isExposed();
}

std::uint64_t NativeWindow(int window) {
    const WindowRecord* record = FindWindow(window);
    // winId() would create a native window where none exists, so a window without one reports 0.
    if (record == nullptr || record->widget->windowHandle() == nullptr) {
        return 0;
    }
    return static_cast<std::uint64_t>(record->widget->winId());
}

bool IsWindowMinimized(int window) {
    const WindowRecord* record = FindWindow(window);
    return record != nullptr && record->widget->isMinimized();
}

void SetWindowEnabled(int window, bool enabled) {
    WindowRecord* record = FindWindow(window);
    if (record == nullptr) {
        return;
    }
    Quiet quiet;
    record->enabled = enabled;
    ApplyWindowEnabledStates();
}

bool IsWindowEnabled(int window) {
    const WindowRecord* record = FindWindow(window);
    // This is the effective state, which is false under a disabled owner even when the program
    // enabled the window itself.
    return record != nullptr && record->widget->isEnabled();
}

bool IsWindowStayOnTop(int window) {
    const WindowRecord* record = FindWindow(window);
    return record != nullptr && record->widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void SetWindowStayOnTop(int window, bool on_top) {
    WindowRecord* record = FindWindow(window);
    if (record == nullptr ||
        record->widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on_top) {
        return;
    }
    Quiet quiet;
    const bool visible = record->widget->isVisible();
    // Changing window flags hides the widget, so a window that was visible is shown again.
    record->widget->setWindowFlag(Qt::WindowStaysOnTopHint, on_top);
    if (visible) {
        record->widget->show();
    }
}

void ActivateWindow(int window) {
    if (WindowRecord* record = FindWindow(window)) {
        // Raising first brings the window to the front before it is asked for input focus.
        record->widget->raise();
        record->widget->activateWindow();
    }
}

bool IsWindowActive(int window) {
    const WindowRecord* record = FindWindow(window);
    return record != nullptr && record->widget->isActiveWindow();
}

Rect WindowGeometry(int window) {
    const WindowRecord* record = FindWindow(window);
    if (record == nullptr) {
        return Rect{};
    }
    const QPoint position = record->widget->pos();
    // The menu bar's height is taken off, so this returns the same client height that
    // SetWindowGeometry and OpenWindow take.
    return Rect{position.x(), position.y(), record->widget->width(),
                record->widget->height() - record->menu_height};
}

void SetWindowGeometry(int window, const Rect& geometry) {
    WindowRecord* record = FindWindow(window);
    if (record == nullptr) {
        return;
    }
    record->widget->move(geometry.x, geometry.y);
    ApplyClientSize(*record, geometry.width, geometry.height);
}

void SetMinimumClientSize(int window, int width, int height) {
    WindowRecord* record = FindWindow(window);
    // Fixed-size windows are skipped, since their fixed size already sets the minimum.
    if (record == nullptr || !record->sizable) {
        return;
    }
    record->widget->setMinimumSize(OuterSizeFor(*record, width, height));
    LayoutWindow(*record);
}

int ClientWidth(int window) {
    const WindowRecord* record = FindWindow(window);
    // The window has no side bars, so its outer width is the client width.
    return record == nullptr ? 0 : record->widget->width();
}

void CenterWindowOn(int window, int other) {
    WindowRecord* record = FindWindow(window);
    const WindowRecord* anchor = FindWindow(other);
    if (record == nullptr || anchor == nullptr) {
        return;
    }
    // Frame rectangles include the window decorations. Example: an anchor centred at (500,400) and
    // a frame of 200x100 move the window to (400,350).
    const QRect target = anchor->widget->frameGeometry();
    const QRect frame = record->widget->frameGeometry();
    record->widget->move(target.center() - QPoint(frame.width() / 2, frame.height() / 2));
}

// ---------------------------------------------------------------- status bar

void SetStatusParts(int window, const std::vector<int>& right_edges) {
    WindowRecord* record = FindWindow(window);
    // An empty list of edges changes nothing, as does a window without a status bar.
    if (record == nullptr || record->status_bar == nullptr || right_edges.empty()) {
        return;
    }
    while (record->parts.size() < right_edges.size()) {
        AddStatusPart(*record);
    }
    while (record->parts.size() > right_edges.size()) {
        // Deleting a label also deletes its icon, a child of it.
        delete record->parts.back().label;
        record->parts.pop_back();
    }
    for (std::size_t i = 0; i < right_edges.size(); ++i) {
        record->parts[i].edge = right_edges[i];
    }
    LayoutStatusBar(*record);
}

std::vector<int> StatusParts(int window) {
    std::vector<int> edges;
    if (const WindowRecord* record = FindWindow(window)) {
        for (const StatusPart& part : record->parts) {
            edges.push_back(part.edge);
        }
    }
    return edges;
}

void SetStatusText(int window, int part, const std::string& text, Align align) {
    StatusPart* status = FindPart(window, part);
    if (status == nullptr) {
        return;
    }
    const QString shown = FromUtf8(text);
    status->label->setText(shown);
    // Assistive tools read the part by its current text.
    status->label->setAccessibleName(shown);
    status->label->setAlignment((align == Align::Right ? Qt::AlignRight : Qt::AlignLeft) |
                                Qt::AlignVCenter);
}

std::string StatusText(int window, int part) {
    const StatusPart* status = FindPart(window, part);
    return status == nullptr ? std::string() : ToUtf8(status->label->text());
}

void SetStatusIcon(int window, int part, int image) {
    StatusPart* status = FindPart(window, part);
    if (status == nullptr) {
        return;
    }
    // An image number without a pixmap counts as none and hides the icon.
    status->image = image >= 0 && Image(image) != nullptr ? image : -1;
    ShowPartIcon(*status);
    // FindPart succeeded, so the window's record exists.
    LayoutStatusBar(*FindWindow(window));
}

int StatusIcon(int window, int part) {
    const StatusPart* status = FindPart(window, part);
    return status == nullptr ? -1 : status->image;
}

void SetStatusRedraw(int window, bool on) {
    WindowRecord* record = FindWindow(window);
    if (record != nullptr && record->status_bar != nullptr) {
        record->status_bar->setUpdatesEnabled(on);
    }
}

// ---------------------------------------------------------------- shortcuts

void AddShortcut(int window, int key, bool alt, int id) {
    WindowRecord* record = FindWindow(window);
    // A virtual key without a Qt counterpart adds no shortcut.
    const int qt_key = QtKeyOf(key);
    if (record == nullptr || qt_key == 0) {
        return;
    }
    const Qt::KeyboardModifiers modifiers = alt ? Qt::AltModifier : Qt::NoModifier;
    std::vector<int> keys = {qt_key};
    // Return also registers the keypad's Enter key, so that both keys trigger the shortcut.
    if (qt_key == Qt::Key_Return) {
        keys.push_back(Qt::Key_Enter);
    }
    for (int each : keys) {
        auto* shortcut =
            new QShortcut(QKeySequence(QKeyCombination(modifiers, Qt::Key(each))), record->widget);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(false);
        // Ambiguous activations report too, so two shortcuts on the same key still send the Menu
        // event with their id.
        const auto report = [window, id] { Push({EventKind::Menu, window, id, 0, 0}); };
        QObject::connect(shortcut, &QShortcut::activated, report);
        QObject::connect(shortcut, &QShortcut::activatedAmbiguously, report);
        // Every key added here is stored under the same id, so RemoveShortcut deletes all of them
        // together.
        record->shortcuts.push_back({id, shortcut});
    }
}

void RemoveShortcut(int window, int id) {
    WindowRecord* record = FindWindow(window);
    if (record == nullptr) {
        return;
    }
    auto& shortcuts = record->shortcuts;
    for (auto it = shortcuts.begin(); it != shortcuts.end();) {
        // Every entry with this id goes, Return and Enter alike.
        if (it->id == id) {
            delete it->shortcut;
            it = shortcuts.erase(it);
        } else {
            ++it;
        }
    }
}

// ---------------------------------------------------------------- driving

void SimulateCloseBox(int window) {
    if (WindowRecord* record = FindWindow(window)) {
        // `closing` is not set, so this goes through closeEvent like the close box and only pushes
        // Close.
        record->widget->close();
    }
}

void SimulateMinimize(int window) {
    if (WindowRecord* record = FindWindow(window)) {
        record->widget->showMinimized();
    }
}

void SimulateResize(int window, int client_width, int client_height) {
    WindowRecord* record = FindWindow(window);
    if (record == nullptr) {
        return;
    }
    // Not under Quiet, so a visible window reports Resized as after a user's resize. A fixed-size
    // window is resized anyway. The explicit layout covers hidden windows, whose resize event Qt
    // holds back until they are shown.
    record->widget->resize(OuterSizeFor(*record, client_width, client_height));
    LayoutWindow(*record);
}

bool GrabWindow(int window, const std::string& png_path) {
    WindowRecord* record = FindWindow(window);
    if (record == nullptr) {
        return false;
    }
    // Renders the window into a pixmap and saves it as PNG; false for an unknown window or a
    // failed save.
    return record->widget->grab().save(FromUtf8(png_path), "PNG");
}

}  // namespace quarnel::platform
