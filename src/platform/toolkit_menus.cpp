// Menu bars, pop-up menus and their items by handle and id.
#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>
#include <QWindow>

#include <functional>

#include "platform/toolkit_state.h"

namespace quarnel::platform {

namespace detail {

namespace {

// Property name under which each item's image number is kept on its action, so MenuEntries can
// report it back later.
constexpr const char* kImageProperty = "quarnel_image";

// Returns null both for a handle never registered and for a record whose QMenu has since been
// destroyed, so callers need only one check.
MenuRecord* FindMenu(int handle) {
    auto& menus = State().menus;
    const auto found = menus.find(handle);
    if (found == menus.end() || found->second.menu.isNull()) {
        return nullptr;
    }
    return &found->second;
}

// The window a choice in this menu belongs to: its menu bar's window, or the
// window its pop-up was last shown for.
int OwnerWindow(int handle) {
    // Follows parent links up to the root menu. A bar menu answers with its window; a pop-up
    // answers with the window it was last shown for. The 64-step cap ends a loop of parent links
    // with -1. Example: submenu 7 has parent 3, and 3 is a pop-up with window -1 and popup_window
    // 2, so the result is 2.
    for (int depth = 0; depth < 64; ++depth) {
        const MenuRecord* record = FindMenu(handle);
        if (record == nullptr) {
            return -1;
        }
        if (record->parent < 0) {
            return record->window >= 0 ? record->window : record->popup_window;
        }
        handle = record->parent;
    }
    return -1;
}

// Only plain actions with an id in their data count as items. Separators and the entries that open
// submenus are left out.
bool IsItem(const QAction* action) {
    return !action->isSeparator() && action->menu() == nullptr && action->data().isValid();
}

// Depth first in action order, so the first match wins, including one inside a submenu placed
// before a later sibling. Returns null if no action has the id.
QAction* FindItem(QMenu* menu, int id) {
    for (QAction* action : menu->actions()) {
        if (QMenu* submenu = action->menu()) {
            if (QAction* found = FindItem(submenu, id)) {
                return found;
            }
        } else if (IsItem(action) && action->data().toInt() == id) {
            return action;
        }
    }
    return nullptr;
}

// Walks the bar's menus in the order AddMenu added them and skips handles whose menus are gone.
QAction* FindMenuBarItem(const WindowRecord& record, int id) {
    for (int handle : record.menus) {
        if (MenuRecord* menu = FindMenu(handle)) {
            if (QAction* action = FindItem(menu->menu, id)) {
                return action;
            }
        }
    }
    return nullptr;
}

// When both the menu bar and the window's last pop-up hold the id, the menu bar wins.
QAction* FindItemOf(int window, int id) {
    WindowRecord* record = FindWindow(window);
    if (record == nullptr) {
        return nullptr;
    }
    if (QAction* action = FindMenuBarItem(*record, id)) {
        return action;
    }
    if (MenuRecord* popup = FindMenu(record->last_popup)) {
        return FindItem(popup->menu, id);
    }
    return nullptr;
}

// Drops a menu and the submenus below it from the registry.
void ForgetMenu(int handle) {
    auto& menus = State().menus;
    std::vector<int> children;
    for (const auto& [child, record] : menus) {
        if (record.parent == handle) {
            children.push_back(child);
        }
    }
    for (int child : children) {
        ForgetMenu(child);
    }
    menus.erase(handle);
}

// Handles come from a counter that only grows. popup_window starts at -1 and is set by
// ShowPopupMenu.
int RegisterMenu(QMenu* menu, int parent, int window) {
    Toolkit& g = State();
    const int handle = g.next_menu++;
    g.menus[handle] = MenuRecord{menu, parent, window, -1};
    return handle;
}

}  // namespace

// Only root menus tied to this window are collected here; their submenus go through ForgetMenu's
// recursion.
void ForgetMenusOf(int window) {
    Toolkit& g = State();
    std::vector<int> roots;
    for (const auto& [handle, record] : g.menus) {
        if (record.parent < 0 && record.window == window) {
            roots.push_back(handle);
        }
    }
    for (int handle : roots) {
        ForgetMenu(handle);
    }
}

// Pop-ups are the roots with no window. Their QMenus were created without a parent, so FreeMenu
// deletes them. The final clear then drops every remaining record, menu bar menus included.
void FreeAllMenus() {
    Toolkit& g = State();
    std::vector<int> popups;
    for (const auto& [handle, record] : g.menus) {
        if (record.parent < 0 && record.window < 0) {
            popups.push_back(handle);
        }
    }
    for (int handle : popups) {
        FreeMenu(handle);
    }
    g.menus.clear();
}

}  // namespace detail

using namespace detail;

// Returns -1 for an unknown window or one without a menu bar. The handle is added to the window's
// menus list, and that list's order drives item lookup and MenuTitles.
int AddMenu(int window, const std::string& title) {
    WindowRecord* record = FindWindow(window);
    if (record == nullptr || record->menu_bar == nullptr) {
        return -1;
    }
    QMenu* menu = record->menu_bar->addMenu(FromUtf8(title));
    const int handle = RegisterMenu(menu, -1, window);
    record->menus.push_back(handle);
    return handle;
}

// Needs a running application. The QMenu has no parent, so only FreeMenu or FreeAllMenus deletes
// it.
int CreatePopupMenu() {
    if (State().app == nullptr) {
        return -1;
    }
    return RegisterMenu(new QMenu(), -1, -1);
}

// A submenu is registered with window -1. Its owner is found at choice time by walking up to its
// root.
int AddSubmenu(int menu, const std::string& title) {
    MenuRecord* parent = FindMenu(menu);
    if (parent == nullptr) {
        return -1;
    }
    QMenu* submenu = parent->menu->addMenu(FromUtf8(title));
    return RegisterMenu(submenu, menu, -1);
}

// The image number is stored even when Image finds no pixmap, so MenuEntries reports the number
// that was asked for. The handler captures the menu handle, not a window, so a pop-up's choice
// goes to whichever window showed it last. No event is pushed if no owner can be resolved.
void AddMenuItem(int menu, int id, const std::string& caption, int image) {
    MenuRecord* record = FindMenu(menu);
    if (record == nullptr) {
        return;
    }
    QAction* action = record->menu->addAction(FromUtf8(caption));
    action->setData(id);
    action->setProperty(kImageProperty, image);
    if (const QPixmap* pixmap = Image(image)) {
        action->setIcon(QIcon(*pixmap));
        action->setIconVisibleInMenu(true);
    }
    QObject::connect(action, &QAction::triggered, action, [menu, id, action](bool checked) {
        // The toolkit flips a check mark on its own before it reports the
        // choice; the program sets its marks from its state, so a choice
        // only asks and the mark stays until the program sets it.
        if (action->isCheckable()) {
            // triggered carries the new state, so negating it restores the old one. Example: an
            // unchecked item is clicked, triggered(true) arrives, and setChecked(false) undoes the
            // flip.
            action->setChecked(!checked);
        }
        const int window = OwnerWindow(menu);
        if (window >= 0) {
            Push({EventKind::Menu, window, id, 0, 0});
        }
    });
}

// Relies on AddMenuItem appending its action last in the menu. For an unknown menu both steps do
// nothing.
void AddMenuCheckItem(int menu, int id, const std::string& caption, bool checked) {
    AddMenuItem(menu, id, caption);
    if (MenuRecord* record = FindMenu(menu);
        record != nullptr && !record->menu->actions().isEmpty()) {
        QAction* action = record->menu->actions().back();
        action->setCheckable(true);
        action->setChecked(checked);
    }
}

void AddMenuSeparator(int menu) {
    if (MenuRecord* record = FindMenu(menu)) {
        record->menu->addSeparator();
    }
}

// A handle whose widget is already gone is still erased from the registry.
void FreeMenu(int menu) {
    MenuRecord* record = FindMenu(menu);
    if (record == nullptr) {
        State().menus.erase(menu);
        return;
    }
    // A copy is kept because ForgetMenu erases the record that record points into, and the widget
    // is deleted after that.
    QPointer<QMenu> widget = record->menu;
    // Clears every window's last_popup reference to this menu, so later item lookups cannot reach
    // the freed menu.
    for (auto& [number, window] : State().windows) {
        if (window.last_popup == menu) {
            window.last_popup = -1;
        }
    }
    ForgetMenu(menu);
    delete widget.data();
}

void ShowPopupMenu(int menu, int window) {
    MenuRecord* record = FindMenu(menu);
    WindowRecord* owner = FindWindow(window);
    if (record == nullptr || owner == nullptr) {
        return;
    }
    // Both links are set so that OwnerWindow and FindItemOf resolve this pop-up to the window that
    // showed it.
    record->popup_window = window;
    owner->last_popup = menu;
    Toolkit& g = State();
    const bool by_keyboard = g.keyboard_menu_window == window;
    // The keyboard position is used once, and only for the window it was stored for. Resetting it
    // means the next show follows the cursor.
    g.keyboard_menu_window = -1;
    record->menu->popup(by_keyboard ? g.keyboard_menu_at : QCursor::pos());
}

// Returns an empty Rect when the menu is unknown or not currently shown.
Rect PopupMenuGeometry(int menu) {
    const MenuRecord* record = FindMenu(menu);
    if (record == nullptr || !record->menu->isVisible()) {
        return {};
    }
    const QRect at = record->menu->geometry();
    return {at.x(), at.y(), at.width(), at.height()};
}

// A separator gets id -1. A submenu gets id -2 plus its handle, found by scanning the registry; an
// unregistered submenu keeps the default handle. Any other action reports its data as the id,
// which reads as 0 if no id was set.
std::vector<MenuEntry> MenuEntries(int menu) {
    std::vector<MenuEntry> entries;
    const MenuRecord* record = FindMenu(menu);
    if (record == nullptr) {
        return entries;
    }
    for (QAction* action : record->menu->actions()) {
        MenuEntry entry;
        if (action->isSeparator()) {
            entry.id = -1;
        } else if (QMenu* submenu = action->menu()) {
            entry.id = -2;
            entry.caption = ToUtf8(submenu->title());
            for (const auto& [handle, child] : State().menus) {
                if (child.menu == submenu) {
                    entry.submenu = handle;
                }
            }
        } else {
            entry.id = action->data().toInt();
            entry.caption = ToUtf8(action->text());
            entry.image = action->property(kImageProperty).toInt();
        }
        entries.push_back(entry);
    }
    return entries;
}

void SetMenuItemChecked(int window, int id, bool checked) {
    // The item is made checkable here, so a plain item added with AddMenuItem can take a mark too.
    if (QAction* action = FindItemOf(window, id)) {
        Quiet quiet;
        action->setCheckable(true);
        action->setChecked(checked);
    }
}

bool IsMenuItemChecked(int window, int id) {
    const QAction* action = FindItemOf(window, id);
    return action != nullptr && action->isChecked();
}

std::string MenuItemCaption(int window, int id) {
    const QAction* action = FindItemOf(window, id);
    return action == nullptr ? std::string() : ToUtf8(action->text());
}

std::vector<std::string> MenuTitles(int window) {
    std::vector<std::string> titles;
    if (const WindowRecord* record = FindWindow(window)) {
        for (int handle : record->menus) {
            if (const MenuRecord* menu = FindMenu(handle)) {
                titles.push_back(ToUtf8(WithoutMnemonicMarker(menu->menu->title())));
            }
        }
    }
    return titles;
}

// Matches the title with its mnemonic marker removed against the given text, and the first match
// wins. Returns an empty spot if the title has no laid-out place or the top window is not exposed.
// Coordinates are relative to the top-level window, which is identified by its native id.
NativeSpot MenuTitleSpot(int window, const std::string& title) {
    const WindowRecord* record = FindWindow(window);
    if (record == nullptr || record->menu_bar == nullptr) {
        return {};
    }
    for (int handle : record->menus) {
        const MenuRecord* menu = FindMenu(handle);
        if (menu == nullptr || ToUtf8(WithoutMnemonicMarker(menu->menu->title())) != title) {
            continue;
        }
        QMenuBar* bar = record->menu_bar;
        QWidget* top = bar->window();
        const QRect place = bar->actionGeometry(menu->menu->menuAction());
        if (place.isEmpty() || top->windowHandle() == nullptr ||
            !top->windowHandle()->isExposed()) {
            return {};
        }
        const QPoint at = bar->mapTo(top, place.center());
        return {static_cast<std::uint64_t>(top->winId()), at.x(), at.y()};
    }
    return {};
}

NativeSpot MenuItemSpot(int window, int id) {
    WindowRecord* record = FindWindow(window);
    if (record == nullptr) {
        return {};
    }
    // The pop-up and the menu bar may hold an item of the same id: the one
    // on the screen is meant.
    const MenuRecord* popup = FindMenu(record->last_popup);
    for (QAction* action :
         {popup != nullptr ? FindItem(popup->menu, id) : nullptr, FindMenuBarItem(*record, id)}) {
        if (action == nullptr) {
            continue;
        }
        // An action can be shown by several widgets. Only a QMenu that is visible and exposed
        // counts, and the point is given in that menu's own window.
        for (QObject* holder : action->associatedObjects()) {
            auto* menu = qobject_cast<QMenu*>(holder);
            if (menu == nullptr || !menu->isVisible() || menu->windowHandle() == nullptr ||
                !menu->windowHandle()->isExposed()) {
                continue;
            }
            const QPoint at = menu->actionGeometry(action).center();
            return {static_cast<std::uint64_t>(menu->winId()), at.x(), at.y()};
        }
    }
    return {};
}

void SimulateMenuChoice(int window, int id) {
    WindowRecord* record = FindWindow(window);
    if (record == nullptr) {
        return;
    }
    MenuRecord* popup = FindMenu(record->last_popup);
    QAction* action = nullptr;
    // An open pop-up is what the user sees; a disabled window's menu bar cannot be reached.
    if (popup != nullptr && popup->menu->isVisible()) {
        action = FindItem(popup->menu, id);
    }
    if (action == nullptr && record->widget->isEnabled()) {
        action = FindMenuBarItem(*record, id);
    }
    if (action == nullptr && popup != nullptr) {
        action = FindItem(popup->menu, id);
    }
    // A disabled item is ignored, just as a click on it would be.
    if (action == nullptr || !action->isEnabled()) {
        return;
    }
    // The pop-up is closed before triggering. trigger emits triggered, so the AddMenuItem handler
    // restores the check mark and pushes the Menu event exactly as a real choice would.
    if (popup != nullptr && popup->menu->isVisible()) {
        popup->menu->hide();
    }
    action->trigger();
}

}  // namespace quarnel::platform
