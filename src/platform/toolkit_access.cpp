// Access without a mouse: roles and names for assistive tools, the keyboard's
// way into the menu bar and out of multi-line fields, and mnemonic underlines
// that show while Alt is held.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QShortcut>
#include <QSplitter>
#include <QTextEdit>

#include <array>

#include "platform/toolkit_state.h"

namespace quarnel::platform {

namespace detail {

namespace {

// A splitter's parts in the order of the screen: each part, with the handle
// above it. Its widget children follow their stacking, which the splitter
// changes as it likes.
class AccessibleSplitter final : public QAccessibleWidget {
public:
    explicit AccessibleSplitter(QSplitter* splitter)
        : QAccessibleWidget(splitter, QAccessible::Splitter) {}

    // Two parts per widget after the first, so a splitter holding n widgets reports 2n−1 children.
    // For example, two widgets give three children.
    int childCount() const override { return static_cast<int>(Parts().size()); }

    // Parts is rebuilt on every call, so the indices always follow the splitter's current widgets.
    // An index outside them yields nullptr rather than an interface.
    QAccessibleInterface* child(int index) const override {
        const std::vector<QWidget*> parts = Parts();
        if (index < 0 || index >= static_cast<int>(parts.size())) {
            return nullptr;
        }
        return QAccessible::queryAccessibleInterface(parts[static_cast<std::size_t>(index)]);
    }

    // Compares the child's object with each part by pointer. A null child, or one that is not a
    // part of this splitter, gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        const std::vector<QWidget*> parts = Parts();
        for (std::size_t i = 0; child != nullptr && i < parts.size(); ++i) {
            if (parts[i] == child->object()) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

private:
    // The handle at index 0 stands before the first widget and is never shown, so the loop skips
    // it. With widgets A and B the order is A, handle 1, B, which is top to bottom as on the
    // screen.
    std::vector<QWidget*> Parts() const {
        const auto* splitter = static_cast<const QSplitter*>(widget());
        std::vector<QWidget*> parts;
        for (int i = 0; i < splitter->count(); ++i) {
            if (i > 0) {
                parts.push_back(splitter->handle(i));
            }
            parts.push_back(splitter->widget(i));
        }
        return parts;
    }
};

// The toolkit's plain widgets say nothing of what they stand for; windows and
// status bars get their roles here, and splitters their order.
QAccessibleInterface* AccessibleFor(const QString& class_name, QObject* object) {
    // Returning nullptr leaves the object to the interfaces Qt would otherwise choose. Only
    // widgets get a role from this factory.
    if (!object->isWidgetType()) {
        return nullptr;
    }
    if (class_name == QLatin1String("QSplitter")) {
        return new AccessibleSplitter(static_cast<QSplitter*>(object));
    }
    if (class_name == QLatin1String("QChartView")) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Chart);
    }
    // Apart from splitters and charts, only the exact class name QWidget goes on to the window and
    // status-bar checks. Every other widget class keeps the interface Qt gives it.
    if (class_name != QLatin1String("QWidget")) {
        return nullptr;
    }
    auto* widget = static_cast<QWidget*>(object);
    // The program's windows are told apart from other plain widgets by their WindowWidget type.
    if (dynamic_cast<WindowWidget*>(widget) != nullptr) {
        return new QAccessibleWidget(widget, QAccessible::Window);
    }
    // A plain widget is a status bar only if some open window's record holds it. This scans every
    // window on each query.
    for (const auto& [number, record] : State().windows) {
        if (record.status_bar == widget) {
            return new QAccessibleWidget(widget, QAccessible::StatusBar);
        }
    }
    return nullptr;
}

// Underlines mnemonics only while Alt is held, whatever the desktop's style
// would do otherwise; everything else is the desktop's style.
class MnemonicStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    // The desktop style is asked first, so a style that never underlines keeps not underlining.
    // Otherwise underlines show only while the alt_held flag is set.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        const int base = QProxyStyle::styleHint(hint, option, widget, data);
        if (hint == SH_UnderlineShortcut) {
            return base != 0 && detail::State().alt_held ? 1 : 0;
        }
        return base;
    }
};

// Returns early when nothing changes, so ordinary typing does not repaint every widget. When the
// flag does change, each widget is repainted so its underlines appear or vanish at once.
void SetAltHeld(bool held) {
    Toolkit& g = State();
    if (g.alt_held == held) {
        return;
    }
    g.alt_held = held;
    for (QWidget* widget : QApplication::allWidgets()) {
        widget->update();
    }
}

bool IsMultiLine(ControlKind kind) {
    return kind == ControlKind::RichTextField || kind == ControlKind::MultiLineEdit;
}

// Tab is a character in a multi-line field; Ctrl+Tab (with Shift: backwards)
// leaves it as Tab leaves any other control.
bool LeaveMultiLineField(QWidget* widget, const QKeyEvent* event) {
    // Shift+Tab arrives as Key_Backtab, so both keys are checked. Only strokes with Ctrl held are
    // taken; a plain Tab still reaches the field and is typed.
    const int key = event->key();
    if ((key != Qt::Key_Tab && key != Qt::Key_Backtab) ||
        !event->modifiers().testFlag(Qt::ControlModifier)) {
        return false;
    }
    // Only widgets registered as controls qualify, and their record must name a multi-line kind.
    // Any other widget lets the stroke pass unchanged.
    const auto found = State().control_of.find(widget);
    if (found == State().control_of.end()) {
        return false;
    }
    const ControlRecord* control = FindControl(found->second);
    if (control == nullptr || !IsMultiLine(control->kind)) {
        return false;
    }
    // Backwards when the key is Backtab or Shift is held, so Ctrl+Shift+Tab moves back however it
    // is reported.
    const bool back = key == Qt::Key_Backtab || event->modifiers().testFlag(Qt::ShiftModifier);
    // The field gives up Tab for one plain stroke, which takes Qt's own way
    // along the focus chain.
    auto* rich = qobject_cast<QTextEdit*>(widget);
    auto* plain = qobject_cast<QPlainTextEdit*>(widget);
    // The switch is set before the synthetic Tab is sent and reset after it. If the reset were
    // skipped, later plain Tabs would leave the field instead of inserting a character.
    if (rich != nullptr) {
        rich->setTabChangesFocus(true);
    } else if (plain != nullptr) {
        plain->setTabChangesFocus(true);
    }
    // The synthetic stroke carries no Ctrl, so the field treats it as a plain Tab or Shift+Tab
    // along the focus chain.
    QKeyEvent tab(QEvent::KeyPress, back ? Qt::Key_Backtab : Qt::Key_Tab,
                  back ? Qt::ShiftModifier : Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &tab);
    if (rich != nullptr) {
        rich->setTabChangesFocus(false);
    } else if (plain != nullptr) {
        plain->setTabChangesFocus(false);
    }
    // True makes the event filter swallow the original Ctrl+Tab, so the field never sees it.
    return true;
}

class KeyboardAccess final : public QObject {
public:
    using QObject::QObject;

protected:
    // Installed on the application object, it sees key and activation events of every object in
    // the program.
    bool eventFilter(QObject* object, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress: {
                const auto* key = static_cast<QKeyEvent*>(event);
                // Pressing Alt turns underlines on. Any key pressed without the Alt modifier turns
                // them off, which recovers when an Alt release went elsewhere. Keys pressed while
                // Alt is held keep them on.
                if (key->key() == Qt::Key_Alt) {
                    SetAltHeld(true);
                } else if (!key->modifiers().testFlag(Qt::AltModifier)) {
                    SetAltHeld(false);
                }
                // Only a key press can be consumed, and only by LeaveMultiLineField. Other events
                // always pass on to their target.
                return object->isWidgetType() &&
                       LeaveMultiLineField(static_cast<QWidget*>(object), key);
            }
            case QEvent::KeyRelease:
                if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Alt) {
                    SetAltHeld(false);
                }
                return false;
            // When the program loses activation the Alt release may go to another application, so
            // the underlines are cleared here.
            case QEvent::ApplicationDeactivate:
            case QEvent::WindowDeactivate:
                SetAltHeld(false);
                return false;
            default:
                return false;
        }
    }
};

// Returns the first menu of the window's bar that is visible. Handles missing from the menu table,
// or without a menu, are skipped, and nullptr means none is open.
QMenu* OpenMenuOf(const WindowRecord& record) {
    for (int handle : record.menus) {
        const auto found = State().menus.find(handle);
        if (found != State().menus.end() && found->second.menu != nullptr &&
            found->second.menu->isVisible()) {
            return found->second.menu;
        }
    }
    return nullptr;
}

// Pairs a Qt role with the name AccessibleTree reports for it. Grouping and Pane both report
// "panel".
struct RoleName {
    QAccessible::Role role;
    const char* name;
};

// The names screen readers announce for these roles.
constexpr std::array<RoleName, 31> kRoleNames = {{
    {QAccessible::Window, "frame"},
    {QAccessible::Dialog, "dialog"},
    {QAccessible::AlertMessage, "alert"},
    {QAccessible::Client, "filler"},
    {QAccessible::Grouping, "panel"},
    {QAccessible::StatusBar, "status bar"},
    {QAccessible::MenuBar, "menu bar"},
    {QAccessible::PopupMenu, "menu"},
    {QAccessible::MenuItem, "menu item"},
    {QAccessible::Separator, "separator"},
    {QAccessible::PushButton, "push button"},
    {QAccessible::CheckBox, "check box"},
    {QAccessible::RadioButton, "radio button"},
    {QAccessible::ComboBox, "combo box"},
    {QAccessible::EditableText, "text"},
    {QAccessible::StaticText, "label"},
    {QAccessible::Graphic, "image"},
    {QAccessible::Splitter, "split pane"},
    {QAccessible::Grip, "grip"},
    {QAccessible::List, "list"},
    {QAccessible::Tree, "tree"},
    {QAccessible::Table, "table"},
    {QAccessible::PageTabList, "page tab list"},
    {QAccessible::PageTab, "page tab"},
    {QAccessible::ScrollBar, "scroll bar"},
    {QAccessible::ToolTip, "tool tip"},
    {QAccessible::SpinBox, "spin button"},
    {QAccessible::ProgressBar, "progress bar"},
    {QAccessible::Pane, "panel"},
    {QAccessible::Canvas, "canvas"},
    {QAccessible::Chart, "chart"},
}};

// A linear search of the table; a role not listed reports "unknown".
std::string RoleNameOf(QAccessible::Role role) {
    for (const RoleName& entry : kRoleNames) {
        if (entry.role == role) {
            return entry.name;
        }
    }
    return "unknown";
}

// Item views and drop-downs hold their rows as children: the control is
// what the tree lists, not each of its cells.
bool ListsItsChildren(QAccessible::Role role) {
    // Returns false for trees, tables, lists, drop-downs and text fields. CollectNodes then
    // records such a control but none of its children.
    return role != QAccessible::Tree && role != QAccessible::Table && role != QAccessible::List &&
           role != QAccessible::ComboBox && role != QAccessible::EditableText;
}

void CollectNodes(QAccessibleInterface* node, int depth, std::vector<AccessibleNode>& nodes) {
    // The root at depth 0 is kept even while hidden. Invisible nodes below it are dropped together
    // with their whole subtree.
    if (node == nullptr || !node->isValid() || (depth > 0 && node->state().invisible)) {
        return;
    }
    nodes.push_back({RoleNameOf(node->role()), ToUtf8(node->text(QAccessible::Name)), depth});
    // A node at depth 33 is still recorded, but its children are not. This bounds the recursion on
    // very deep or cyclic trees.
    if (!ListsItsChildren(node->role()) || depth > 32) {
        return;
    }
    const int count = node->childCount();
    for (int i = 0; i < count; ++i) {
        CollectNodes(node->child(i), depth + 1, nodes);
    }
}

}  // namespace

// Requires the application object to exist. The desktop style is wrapped by name, so everything
// but the underline hint stays as the desktop draws it. The filter is parented to the application,
// which owns and deletes it.
void InstallKeyboardAccess() {
    Toolkit& g = State();
    QAccessible::installFactory(AccessibleFor);
    QApplication::setStyle(new MnemonicStyle(QApplication::style()->name()));
    g.alt_held = false;
    g.app->installEventFilter(new KeyboardAccess(g.app));
}

// Requires record.menu_bar to be set, since the shortcut's handler keeps that pointer. Without
// auto-repeat, holding F10 opens the menu once.
void AddMenuBarKeys(WindowRecord& record) {
    // F10 opens the first menu, as on every desktop.
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F10), record.widget);
    shortcut->setContext(Qt::WindowShortcut);
    shortcut->setAutoRepeat(false);
    QMenuBar* menu_bar = record.menu_bar;
    // Using the menu bar as the connection's context ends the connection when the menu bar is
    // destroyed.
    QObject::connect(shortcut, &QShortcut::activated, menu_bar, [menu_bar] {
        const auto usable = [](const QAction* action) {
            return action->isVisible() && action->isEnabled() && !action->isSeparator();
        };
        // Takes the first visible, enabled entry that has a menu. When the bar has none, F10 does
        // nothing.
        for (QAction* action : menu_bar->actions()) {
            if (usable(action) && action->menu() != nullptr) {
                // Opened as by its mnemonic: its first item lit, so Return chooses it.
                menu_bar->setActiveAction(action);
                for (QAction* item : action->menu()->actions()) {
                    if (usable(item)) {
                        action->menu()->setActiveAction(item);
                        break;
                    }
                }
                return;
            }
        }
    });
}

}  // namespace detail

using namespace detail;

// An unknown id is ignored. The named flag records that the control now has a name of its own.
void SetAccessibleName(int id, const std::string& name) {
    ControlRecord* control = FindControl(id);
    if (control == nullptr) {
        return;
    }
    control->named = true;
    control->widget->setAccessibleName(FromUtf8(name));
}

// Starts at the window widget as depth 0. An unknown window gives an empty vector.
std::vector<AccessibleNode> AccessibleTree(int window) {
    std::vector<AccessibleNode> nodes;
    if (const WindowRecord* record = FindWindow(window)) {
        CollectNodes(QAccessible::queryAccessibleInterface(record->widget.data()), 0, nodes);
    }
    return nodes;
}

// Gives "" when the window is unknown or none of its menus is open, and otherwise the title
// without its "&".
std::string OpenMenuTitle(int window) {
    const WindowRecord* record = FindWindow(window);
    const QMenu* menu = record == nullptr ? nullptr : OpenMenuOf(*record);
    return menu == nullptr ? std::string() : ToUtf8(WithoutMnemonicMarker(menu->title()));
}

// False before the application object exists. Afterwards it asks the installed style, so it is
// true only while Alt is held and the desktop style underlines.
bool MnemonicsShown() {
    const QStyle* style = State().app == nullptr ? nullptr : QApplication::style();
    return style != nullptr && style->styleHint(QStyle::SH_UnderlineShortcut) != 0;
}

}  // namespace quarnel::platform
