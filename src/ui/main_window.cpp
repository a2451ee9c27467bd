/*
 * Builds the main window from two tables, one of controls and one of menus, then joins the query
 * field and the result list with a splitter and applies the saved position and size.
 * CreateMainWindow opens the window at the design size and applies the saved geometry last, after
 * the controls, the splitter and the minimum size exist, so the controls laid out for the design
 * size follow their anchors to the saved size. SelectQuery keeps the selector and the selected
 * slot in step. UpdateQueryFieldButtons enables buttons from the query field's text.
 * ReleaseMainWindow undoes the images, tray menu and F1 shortcut.
 */
#include "ui/main_window.h"

#include <string>

#include "config/key_value_file.h"
#include "config/settings.h"
#include "core/app_state.h"
#include "platform/toolkit.h"
#include "ui/control_table.h"
#include "ui/list_sort.h"
#include "ui/main_window_images.h"
#include "ui/settings_window.h"
#include "ui/tray.h"

namespace quarnel {

namespace {

namespace p = platform;

// The size the control rectangles below are laid out for; the window opens at this size before the
// saved size is applied.
constexpr int kDesignWidth = 305;
constexpr int kDesignHeight = 180;
constexpr int kSplitterHandle = 4;
// The closed height of a drop-down list; its opened list is the toolkit's.
constexpr int kComboHeight = 22;

// kTopRight keeps the two right-hand buttons at the right edge as the window widens, and kTopWide
// stretches the tool frame with the width.
constexpr int kTopRight = p::kAnchorTop | p::kAnchorRight;
constexpr int kTopWide = p::kAnchorLeft | p::kAnchorTop | p::kAnchorRight;

// In the order of the screen, left to right and top down, which is the order
// of Tab and of a screen reader.
const ControlRow kControls[] = {
    {.kind = p::ControlKind::Frame,
     .id = kToolFrame,
     .rect = {5, -5, 295, 41},
     .anchors = kTopWide},
    {.kind = p::ControlKind::ImageButton,
     .id = kRunSelectedButton,
     .rect = {10, 5, 27, 27},
     .anchors = p::kAnchorTopLeft,
     .name = "Ausgewählte Abfrage ausführen",
     .image = kImageRunSelected,
     .tool_tip = "Führt die ausgewählte Abfrage sofort aus"},
    {.kind = p::ControlKind::ComboBox,
     .id = kQuerySelector,
     .rect = {45, 8, 160, kComboHeight},
     .anchors = p::kAnchorTopLeft,
     .name = "Abfrage-Auswahl",
     .tool_tip =
         "Die hier ausgewählte Abfrage kann manuell ausgeführt oder in das untere Abfrage-Feld "
         "kopiert werden"},
    {.kind = p::ControlKind::ImageButton,
     .id = kCopyQueryButton,
     .rect = {210, 5, 27, 27},
     .anchors = p::kAnchorTopLeft,
     .name = "Abfrage ins Abfrage-Feld kopieren",
     .image = kImageCopyQuery,
     .tool_tip = "Kopiert die ausgewählte Abfrage in das untere Abfrage-Feld"},
    {.kind = p::ControlKind::ImageButton,
     .id = kStopButton,
     .rect = {240, 5, 27, 27},
     .anchors = kTopRight,
     .name = "Abfrage stoppen",
     .image = kImageStop,
     .tool_tip = "Stoppt eine laufende Abfrage bzw. die Anzeige der Ergebnismenge"},
    {.kind = p::ControlKind::ImageButton,
     .id = kRunFieldButton,
     .rect = {270, 5, 27, 27},
     .anchors = kTopRight,
     .name = "Abfrage-Feld ausführen (F8)",
     .image = kImageRunField,
     .tool_tip = "Führt die Abfrage im unteren Abfrage-Feld aus (F8)"},
    {.kind = p::ControlKind::RichTextField,
     .id = kQueryField,
     .rect = {5, 40, 295, 50},
     .anchors = p::kAnchorAll,
     .name = "Abfrage-Feld"},
    {.kind = p::ControlKind::ReportList,
     .id = kResultList,
     .rect = {5, 90, 295, 50},
     .anchors = p::kAnchorAll,
     .name = "Ergebnisliste"},
};

// The splitter is made outside the control table, so its accessible name is set separately.
constexpr const char* kSplitterName = "Trenner zwischen Abfrage-Feld und Ergebnisliste";

// One row of the menu bar: each row goes into the menu most recently started, and a row that sets
// `menu` starts a new one.
struct MenuRow {
    const char* menu;  // a new menu starts where this is set; "&" marks its Alt key
    int id;            // -1: separator
    const char* caption;
};

// The doubled "&" in the geometry caption stands for one literal "&", since a single one marks an
// Alt key.
const MenuRow kMenuBar[] = {
    {"&Programm", kMenuHistory, "Verlauf"},
    {nullptr, -1, nullptr},
    {nullptr, kMenuQuit, "Beenden"},
    {"&Verbindung", kMenuAutomatic, "Automatikmodus"},
    {nullptr, kMenuConnection, "Aktiv"},
    {"&Einstellungen", kMenuSettings, "Programmeinstellungen"},
    {nullptr, kMenuSaveGeometry, "Fensterposition && Größen speichern"},
    {nullptr, -1, nullptr},
    {nullptr, kMenuMinimizeToTray, "Minimiere als Traysymbol"},
    {nullptr, kMenuShowHidden, "Zeige auch versteckte Datensätze"},
    // Alt+B: an "Ü" key is not on every keyboard.
    {"Ü&ber", kMenuAbout, "Über Quarnel"},
};

// Menu items that carry a check mark; each starts unchecked.
constexpr int kCheckedItems[] = {kMenuAutomatic, kMenuConnection, kMenuMinimizeToTray,
                                 kMenuShowHidden};

// Walks kMenuBar once, adding each row to the current menu, then clears the check marks.
void BuildMenuBar() {
    // The first row of kMenuBar names a menu, so no item is ever added to menu -1.
    int menu = -1;
    for (const auto& row : kMenuBar) {
        if (row.menu != nullptr) {
            menu = p::AddMenu(p::kMainWindow, row.menu);
        }
        // An id below zero makes a separator and ignores the caption.
        if (row.id < 0) {
            p::AddMenuSeparator(menu);
        } else {
            p::AddMenuItem(menu, row.id, row.caption);
        }
    }
    for (int id : kCheckedItems) {
        p::SetMenuItemChecked(p::kMainWindow, id, false);
    }
}

void CreateMainControls() {
    CreateControls(p::kMainWindow, kControls);
    // The result list starts with one untitled column of width 0, before it is made sortable.
    p::SetListColumns(kResultList, {{"", 0}});
    MakeListSortable(kResultList);
}

// The rectangle the control table gives `id`, or an empty rectangle for an id not in it; the
// splitter is derived from it, so it follows any change to the table.
p::Rect DesignRect(int id) {
    for (const auto& row : kControls) {
        if (row.id == id) {
            return row.rect;
        }
    }
    return {};
}

// The characters UpdateQueryFieldButtons treats as blank.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

void CreateMainWindow() {
    const ProgramSettings& settings = Settings();
    LoadButtonImages();

    p::WindowOptions options;
    options.title = "Quarnel";
    // Saved position, but the design size, so the control rectangles fit the window they are
    // created in.
    options.geometry = {settings.Main_X, settings.Main_Y, kDesignWidth, kDesignHeight};
    options.menu_bar = true;
    options.status_parts = 3;
    p::OpenWindow(p::kMainWindow, options);
    BuildMenuBar();
    CreateMainControls();

    p::SetWindowTitle(p::kMainWindow, kManualModeTitle);
    // The splitter spans both controls stacked: field {5, 40, 295, 50} and list {5, 90, 295, 50}
    // give {5, 40, 295, 100}.
    const p::Rect field = DesignRect(kQueryField);
    const p::Rect list = DesignRect(kResultList);
    p::CreateSplitter(kMainSplitter, p::kMainWindow,
                      {field.x, field.y, list.width, field.height + list.height}, kQueryField,
                      kResultList, kSplitterHandle, p::kAnchorAll);
    p::SetAccessibleName(kMainSplitter, kSplitterName);
    p::SetMinimumClientSize(p::kMainWindow, kMainMinimum.width, kMainMinimum.height);
    // Applied after the controls, splitter and minimum size exist, so anchored controls resize
    // with the window.
    p::SetWindowGeometry(p::kMainWindow, {settings.Main_X, settings.Main_Y, settings.Main_Width,
                                          settings.Main_Height});

    RefreshQuerySelector();
    p::SetControlEnabled(kStopButton, false);
    LoadMainWindowImages();
    BuildTrayMenu();
    p::AddShortcut(p::kMainWindow, p::kKeyF1, false, kMenuHelpMain);
}

void SelectQuery(int slot) {
    if (slot >= 0) {
        int found = -1;
        const int count = p::ItemCount(kQuerySelector);
        for (int i = 0; i < count && found < 0; ++i) {
            // The item number is read from the first three characters of the item text and is
            // one-based: an item whose first three characters parse to 12 belongs to slot 11.
            if (ParseInteger(p::ItemText(kQuerySelector, i).substr(0, 3)) == slot + 1) {
                found = i;
            }
        }
        // With no matching item, found stays -1 and is set as the selector's state; the slot is
        // selected either way.
        p::SetControlState(kQuerySelector, found);
        SetSelectedQuery(slot);
        return;
    }
    // With a negative slot the slot comes from the selector; no selection, or a number outside
    // 1..QuerySlotCount, changes nothing.
    const int index = p::ControlState(kQuerySelector);
    if (index < 0) {
        return;
    }
    const int number = ParseInteger(p::ItemText(kQuerySelector, index).substr(0, 3));
    if (number >= 1 && number <= QuerySlotCount) {
        SetSelectedQuery(number - 1);
    }
}

// Run is enabled only when the query field holds a non-blank character; a blank field also
// disables Stop, while a non-blank one leaves Stop as it was.
void UpdateQueryFieldButtons() {
    const std::string text = p::ControlText(kQueryField);
    bool blank = true;
    for (char c : text) {
        if (!IsBlank(c)) {
            blank = false;
            break;
        }
    }
    if (blank) {
        p::SetControlEnabled(kRunFieldButton, false);
        p::SetControlEnabled(kStopButton, false);
    } else {
        p::SetControlEnabled(kRunFieldButton, true);
    }
}

void ReleaseMainWindow() {
    FreeMainWindowImages();
    ReleaseTrayMenu();
    p::RemoveShortcut(p::kMainWindow, kMenuHelpMain);
}

}  // namespace quarnel
