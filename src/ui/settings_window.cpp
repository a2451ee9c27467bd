/*
 * Builds and drives the settings window: a table of controls on three tab pages, filled from the
 * program settings and from a working copy of the query slots that exists only while the window is
 * open. FillSettingsWindow puts the settings and the shown slot into the controls.
 * TakeOverSettingsWindow reads them back into the settings and into the shown slot of the working
 * copy, and CommitWorkingCopy then replaces the settings' queries with that copy. Stepping to or
 * choosing another slot takes the controls over before switching, so typed edits stay in the slot
 * they were made in. Apply and Save both take over and commit, and only Save writes the file.
 * Closing keeps the window place and drops the working copy.
 */
#include "ui/settings_window.h"

#include <algorithm>
#include <array>
#include <string>

#include "config/key_value_file.h"
#include "config/settings.h"
#include "core/app_state.h"
#include "db/data_sources.h"
#include "platform/toolkit.h"
#include "plugins/plugin_host.h"
#include "ui/control_table.h"
#include "ui/report_boxes.h"
#include "ui/tray.h"
#include "ui/window_place.h"

namespace quarnel {

namespace {

namespace p = platform;

// The window opens at this place with its minimum size, and RestoreWindowPlace then moves and
// sizes it to the kept place.
constexpr p::Rect kCreatedAt{406, 88, kSettingsMinimum.width, kSettingsMinimum.height};

// The plug-in list's only entry when no library of the folder serves.
constexpr const char* kNoPluginEntry = "Kein Plugin gefunden!";

// State of the settings window alone, reached through Window(). A SettingsQueryMenu of -1 means no
// popup menu exists.
struct SettingsWindowState {
    // Copied from Settings().queries on each open and reset to default definitions on close. Edits
    // reach the settings only through CommitWorkingCopy.
    std::array<QueryDefinition, QuerySlotCount> QueryWorkingCopy{};
    // Index of the slot shown in the query fields. It outlives the window and is clamped into
    // range on each open.
    int ShownSlot = 0;
    int SettingsQueryMenu = -1;
};

// A function-local static, built on the first call and shared by every function here.
SettingsWindowState& Window() {
    static SettingsWindowState state;
    return state;
}

// Shorthand combinations of the toolkit's anchor flags, used by the control table below.
constexpr int kTopWide = p::kAnchorLeft | p::kAnchorTop | p::kAnchorRight;
constexpr int kTopRight = p::kAnchorTop | p::kAnchorRight;
constexpr int kBottomWide = p::kAnchorLeft | p::kAnchorRight | p::kAnchorBottom;
constexpr int kBottomLeft = p::kAnchorLeft | p::kAnchorBottom;
constexpr int kBottomRight = p::kAnchorRight | p::kAnchorBottom;
constexpr int kTL = p::kAnchorTopLeft;

using K = p::ControlKind;

// In the order of the screen, page by page, which is the order of Tab and of
// a screen reader; the buttons below the pages come last.
const ControlRow kControls[] = {
    {K::Tabs,
     kSettingsPages,
     {10, 5, 425, 305},
     p::kAnchorAll,
     "Datenbank\nAbfragen\nProgrammeinstellungen",
     nullptr,
     -1},

    {K::Frame,
     kNumberedCaption,
     {8, 3, 405, 95},
     kTopWide,
     "Datenbank-Einstellungen",
     nullptr,
     kSettingsDatabasePage},
    {K::Label,
     kNumberedCaption,
     {23, 33, 60, 20},
     kTL,
     "Datenbank:",
     nullptr,
     kSettingsDatabasePage},
    {K::TextField,
     kSettingsDbName,
     {83, 28, 75, 20},
     kTL,
     "",
     "Datenbank (Name der ODBC Quelle)",
     kSettingsDatabasePage},
    {K::Label,
     kNumberedCaption,
     {223, 33, 60, 20},
     kTL,
     "Username:",
     nullptr,
     kSettingsDatabasePage},
    {K::TextField, kSettingsDbUser, {283, 28, 75, 20}, kTL, "", "Username", kSettingsDatabasePage},
    {K::Label,
     kNumberedCaption,
     {23, 58, 135, 20},
     kTL,
     "(Name der ODBC Quelle)",
     nullptr,
     kSettingsDatabasePage},
    {K::Label,
     kNumberedCaption,
     {223, 63, 60, 20},
     kTL,
     "Paßwort:",
     nullptr,
     kSettingsDatabasePage},
    {K::PasswordField,
     kSettingsDbPassword,
     {283, 58, 75, 20},
     kTL,
     "",
     "Paßwort",
     kSettingsDatabasePage},
    {K::Frame,
     kNumberedCaption,
     {8, 103, 405, 65},
     kTL,
     "Sonstiges",
     nullptr,
     kSettingsDatabasePage},
    {K::Label,
     kNumberedCaption,
     {23, 123, 75, 20},
     kTL,
     "Datensatzlimit:",
     nullptr,
     kSettingsDatabasePage},
    {K::TextField,
     kSettingsRowLimit,
     {98, 118, 60, 20},
     kTL,
     "",
     "Datensatzlimit",
     kSettingsDatabasePage},

    {K::Frame,
     kSettingsSlotFrame,
     {8, 3, 405, 50},
     kTopWide,
     "Abfrage",
     nullptr,
     kSettingsQueriesPage},
    {K::CheckBox,
     kSettingsQueryActive,
     {18, 23, 95, 15},
     kTL,
     "Abfrage aktiv",
     nullptr,
     kSettingsQueriesPage},
    {K::ImageButton,
     kSettingsPreviousSlot,
     {213, 18, 20, 20},
     kTopRight,
     "",
     "Vorherige Abfrage",
     kSettingsQueriesPage,
     kImageSlotPrevious},
    {K::ImageButton,
     kSettingsNextSlot,
     {238, 18, 20, 20},
     kTopRight,
     "",
     "Nächste Abfrage",
     kSettingsQueriesPage,
     kImageSlotNext},
    {K::EditableComboBox,
     kSettingsSlotSelector,
     {268, 18, 135, 250},
     kTopRight,
     "",
     "Beschreibung der Abfrage",
     kSettingsQueriesPage},
    {K::Frame,
     kNumberedCaption,
     {8, 45, 405, 230},
     p::kAnchorAll,
     "",
     nullptr,
     kSettingsQueriesPage},
    {K::Label,
     kNumberedCaption,
     {58, 58, 80, 15},
     kTL,
     "Schlüsselspalte",
     nullptr,
     kSettingsQueriesPage},
    {K::Label,
     kNumberedCaption,
     {143, 58, 90, 15},
     kTL,
     "Sonstige Spalten",
     nullptr,
     kSettingsQueriesPage},
    {K::Label, kNumberedCaption, {18, 78, 40, 15}, kTL, "Select", nullptr, kSettingsQueriesPage},
    {K::TextField,
     kSettingsKeyColumn,
     {68, 73, 80, 20},
     kTL,
     "",
     "Select: Schlüsselspalte",
     kSettingsQueriesPage},
    {K::TextField,
     kSettingsOtherColumns,
     {153, 73, 250, 20},
     kTopWide,
     "",
     "Select: Sonstige Spalten",
     kSettingsQueriesPage},
    {K::Label, kNumberedCaption, {18, 103, 30, 15}, kTL, "From", nullptr, kSettingsQueriesPage},
    {K::TextField, kSettingsFrom, {68, 98, 335, 20}, kTopWide, "", "From", kSettingsQueriesPage},
    {K::Label, kNumberedCaption, {18, 128, 40, 15}, kTL, "Where", nullptr, kSettingsQueriesPage},
    {K::MultiLineEdit,
     kSettingsWhere,
     {68, 123, 335, 90},
     p::kAnchorAll,
     "",
     "Where",
     kSettingsQueriesPage},
    {K::Label,
     kNumberedCaption,
     {18, 223, 50, 15},
     kBottomWide,
     "Meldung:",
     nullptr,
     kSettingsQueriesPage},
    {K::MultiLineEdit,
     kSettingsMessage,
     {68, 218, 335, 20},
     kBottomWide,
     "",
     "Meldung",
     kSettingsQueriesPage},
    {K::Label,
     kNumberedCaption,
     {18, 248, 40, 20},
     kBottomWide,
     "Intervall:",
     nullptr,
     kSettingsQueriesPage},
    {K::TextField,
     kSettingsInterval,
     {68, 243, 45, 20},
     kBottomLeft,
     "",
     "Intervall in Minuten",
     kSettingsQueriesPage},
    {K::Label,
     kNumberedCaption,
     {123, 248, 45, 20},
     kBottomWide,
     "Minuten",
     nullptr,
     kSettingsQueriesPage},

    {K::Frame,
     kNumberedCaption,
     {8, 3, 405, 170},
     kTopWide,
     "Programmverhalten",
     nullptr,
     kSettingsProgramPage},
    {K::CheckBox,
     kSettingsScanAtStart,
     {18, 18, 385, 20},
     kTL,
     "Sofort nach dem Start alle Abfragen einmalig ausführen",
     nullptr,
     kSettingsProgramPage},
    {K::CheckBox,
     kSettingsMoreInstances,
     {18, 38, 385, 20},
     kTL,
     "Mehr als eine Instanz von Quarnel zulassen (Achtung, nur eine Ini-Datei)",
     nullptr,
     kSettingsProgramPage},
    {K::CheckBox,
     kSettingsAskBeforeQuit,
     {18, 58, 225, 20},
     kTL,
     "Sicherheitsabfrage vor dem Beenden",
     nullptr,
     kSettingsProgramPage},
    {K::CheckBox,
     kSettingsDesktopNotification,
     {243, 58, 160, 20},
     kTL,
     "Desktop-Benachrichtigung",
     nullptr,
     kSettingsProgramPage},
    {K::CheckBox,
     kSettingsMinimizeAtQuit,
     {18, 88, 385, 20},
     kTL,
     "Fenster minimieren, wenn Fenster geschlossen wird (X-Knopf im Fenstertitel)",
     nullptr,
     kSettingsProgramPage},
    {K::CheckBox,
     kSettingsSaveGeometryAtEnd,
     {18, 108, 385, 20},
     kTL,
     "Fensterpositionen beim Beenden speichern",
     nullptr,
     kSettingsProgramPage},
    {K::CheckBox,
     kSettingsMessageOnTop,
     {18, 128, 385, 20},
     kTL,
     "Meldungsfenster ist immer oberstes Fenster",
     nullptr,
     kSettingsProgramPage},
    {K::CheckBox,
     kSettingsAutoColumnWidth,
     {18, 148, 385, 20},
     kTL,
     "Automatische Anpassung der Spaltenbreite im Meldungsfenster",
     nullptr,
     kSettingsProgramPage},
    {K::Frame,
     kNumberedCaption,
     {8, 178, 405, 95},
     kTopWide,
     "Doppelklick (Meldungsfenster)",
     nullptr,
     kSettingsProgramPage},
    {K::Label,
     kNumberedCaption,
     {18, 198, 185, 30},
     kTL,
     "Verhalten bei Doppelklick auf den Datensatz im Meldungsfenster:",
     nullptr,
     kSettingsProgramPage},
    {K::OptionButton,
     kSettingsCopyKeyOption,
     {208, 193, 200, 15},
     kTL,
     "Kopiere Schlüsselspalte ins Clipboard",
     nullptr,
     kSettingsProgramPage,
     -1,
     true},
    {K::OptionButton,
     kSettingsUsePluginOption,
     {208, 213, 200, 15},
     kTL,
     "Benutze Plugin",
     nullptr,
     kSettingsProgramPage},
    {K::Label,
     kNumberedCaption,
     {18, 243, 105, 15},
     kTL,
     "Verwendetes Plugin",
     nullptr,
     kSettingsProgramPage},
    {K::ComboBox,
     kSettingsPluginList,
     {118, 238, 140, 105},
     kTL,
     "",
     "Verwendetes Plugin",
     kSettingsProgramPage},
    {K::Button,
     kSettingsConfigurePlugin,
     {263, 238, 110, 25},
     kTL,
     "Plugin konfigurieren",
     nullptr,
     kSettingsProgramPage},
    {K::Button,
     kSettingsPluginHelp,
     {378, 238, 25, 25},
     kTL,
     "?",
     "Hilfe zu den Plugins",
     kSettingsProgramPage},

    {K::Button, kSettingsSaveButton, {10, 315, 80, 25}, kBottomLeft, "&Speichern", nullptr, -1},
    {K::Button, kSettingsApplyButton, {100, 315, 80, 25}, kBottomLeft, "&Benutzen", nullptr, -1},
    {K::Button, kSettingsCloseButton, {355, 315, 80, 25}, kBottomRight, "B&eenden", nullptr, -1},
};

// The check boxes of "Programmverhalten" and the flags they stand for.
struct FlagRow {
    int id;
    // The int member that the box stands for. Only 1 shows as checked, and a takeover stores 1 or
    // 0.
    int ProgramSettings::*flag;
};
// FillSettingsWindow and TakeOverSettingsWindow both walk this table, so each flag is shown and
// stored the same way.
constexpr FlagRow kFlags[] = {
    {kSettingsScanAtStart, &ProgramSettings::ScanAtStart},
    {kSettingsMoreInstances, &ProgramSettings::MoreInstances},
    {kSettingsAskBeforeQuit, &ProgramSettings::AskBeforeQuit},
    {kSettingsMinimizeAtQuit, &ProgramSettings::MinimizeAtQuit},
    {kSettingsSaveGeometryAtEnd, &ProgramSettings::SaveGUISettingsAtEnd},
    {kSettingsMessageOnTop, &ProgramSettings::MessageAlwaysOnTop},
    {kSettingsAutoColumnWidth, &ProgramSettings::AutoColumnWidth},
    {kSettingsDesktopNotification, &ProgramSettings::DesktopNotification},
};

// The text fields of a query and the texts they stand for.
struct QueryTextRow {
    int id;
    std::string QueryDefinition::*text;
    // Multi-line texts get CR LF line breaks when taken over; the others are stored as typed.
    bool multi_line;
};
// ShowQueryFields and TakeOverSettingsWindow walk this table. The description and the interval are
// handled separately.
constexpr QueryTextRow kQueryTexts[] = {
    {kSettingsMessage, &QueryDefinition::Messagestring, true},
    {kSettingsKeyColumn, &QueryDefinition::Selectstring1, false},
    {kSettingsOtherColumns, &QueryDefinition::Selectstring2, false},
    {kSettingsFrom, &QueryDefinition::Fromstring, false},
    {kSettingsWhere, &QueryDefinition::Wherestring, true},
};

struct ShortcutRow {
    int key;
    // True for the Alt letters, which match the marked button captions: Alt+S saves, Alt+B applies
    // and Alt+E closes.
    bool alt;
    int id;
};
// Added after the window is filled, and removed by DiscardSettingsWindow through the same ids.
constexpr ShortcutRow kShortcuts[] = {
    {p::kKeyF1, false, kMenuHelpSettings},
    {'S', true, kMenuSettingsSave},
    {'B', true, kMenuSettingsApply},
    {'E', true, kMenuSettingsClose},
};

// The pictures of the slot step buttons.
// clang-format off
const char* const kSlotPreviousXpm[] = {
    "12 12 2 1",
    ". c None",
    "k c #202020",
    "............",
    ".......k....",
    "......kk....",
    ".....kkk....",
    "....kkkk....",
    "...kkkkk....",
    "...kkkkk....",
    "....kkkk....",
    ".....kkk....",
    "......kk....",
    ".......k....",
    "............"
};

const char* const kSlotNextXpm[] = {
    "12 12 2 1",
    ". c None",
    "k c #202020",
    "............",
    "....k.......",
    "....kk......",
    "....kkk.....",
    "....kkkk....",
    "....kkkkk...",
    "....kkkkk...",
    "....kkkk....",
    "....kkk.....",
    "....kk......",
    "....k.......",
    "............"
};
// clang-format on

void LoadSlotImages() {
    // Each image is loaded only when it is missing, so reopening the window reuses it.
    if (!p::ImageLoaded(kImageSlotPrevious)) {
        p::LoadImageXpm(kImageSlotPrevious, kSlotPreviousXpm);
    }
    if (!p::ImageLoaded(kImageSlotNext)) {
        p::LoadImageXpm(kImageSlotNext, kSlotNextXpm);
    }
}

// The editors give their line breaks as LF; the settings keep them as CR LF.
std::string WithCrLf(const std::string& text) {
    std::string result;
    // Reserves the input size; each inserted CR grows the string beyond it.
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A CR goes in only before a LF that has none in front of it. A LF B becomes A CR LF B,
        // while A CR LF B stays as it is, so taking a text over twice adds nothing.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            result += '\r';
        }
        result += text[i];
    }
    return result;
}

void ShowQueryFields(const QueryDefinition& query) {
    // Any QueryActive other than 1 shows the box unchecked.
    p::SetControlState(kSettingsQueryActive, query.QueryActive == 1 ? 1 : 0);
    p::SetControlText(kSettingsInterval, FormatInteger(query.Minutes));
    for (const QueryTextRow& row : kQueryTexts) {
        // The description is not set here; the slot selector carries it.
        p::SetControlText(row.id, query.*row.text);
    }
}

void FreeSettingsQueryMenu() {
    SettingsWindowState& w = Window();
    // -1 marks that no menu exists, so calling this again does nothing.
    if (w.SettingsQueryMenu >= 0) {
        p::FreeMenu(w.SettingsQueryMenu);
        w.SettingsQueryMenu = -1;
    }
}

// Everything of closing but storing the place: a replaced window's place is
// not the one to keep.
void DiscardSettingsWindow() {
    FreeSettingsQueryMenu();
    // Removes the shortcuts added on open, by their menu ids.
    for (const ShortcutRow& row : kShortcuts) {
        p::RemoveShortcut(p::kSettingsWindow, row.id);
    }
    p::CloseWindow(p::kSettingsWindow);
    // Every slot goes back to a default QueryDefinition, and the next open copies the settings in
    // again.
    Window().QueryWorkingCopy = {};
}

}  // namespace

void OpenSettingsWindow() {
    SettingsWindowState& w = Window();
    // An open window is replaced without taking its controls over or keeping its place, so its
    // unsaved edits are dropped.
    if (p::IsWindowOpen(p::kSettingsWindow)) {
        DiscardSettingsWindow();
    }
    const ProgramSettings& settings = Settings();
    LoadSlotImages();

    p::WindowOptions options;
    options.title = "Einstellungen";
    options.geometry = kCreatedAt;
    options.minimize_box = false;
    options.maximize_box = false;
    options.owner = p::kMainWindow;
    p::OpenWindow(p::kSettingsWindow, options);
    // Paused from here on, while the window is open.
    UpdateAutomaticMode();
    // Creates the table's controls on their tab pages. The fields stay empty until
    // FillSettingsWindow runs.
    CreateControls(p::kSettingsWindow, kControls, kSettingsPages, kSettingsCaptionFirst);
    // The database name field offers the listed data source names as completions.
    p::SetControlCompletions(kSettingsDbName, ListDataSources());
    RestoreWindowPlace(p::kSettingsWindow, kSettingsPlace, kSettingsMinimum);

    // A slot set out of range through SetShownSlot is pulled back here: QuerySlotCount becomes
    // QuerySlotCount-1, and -1 becomes 0.
    w.ShownSlot = std::clamp(w.ShownSlot, 0, QuerySlotCount - 1);
    // The working copy must hold the settings' queries before FillSettingsWindow reads the shown
    // slot from it.
    w.QueryWorkingCopy = settings.queries;
    FillSettingsWindow();
    for (const ShortcutRow& row : kShortcuts) {
        p::AddShortcut(p::kSettingsWindow, row.key, row.alt, row.id);
    }
    p::ShowWindow(p::kSettingsWindow, p::ShowState::Normal);
    p::ActivateWindow(p::kSettingsWindow);
}

void OpenSettingsWindowAtDataSource() {
    OpenSettingsWindow();
    // The database page and the name field are chosen only after the full open has filled every
    // page.
    p::SetControlState(kSettingsPages, kSettingsDatabasePage);
    p::SetFocus(kSettingsDbName);
}

void FillSettingsWindow() {
    // Callers may call this while the window is closed; nothing happens then.
    if (!p::IsWindowOpen(p::kSettingsWindow)) {
        return;
    }
    const ProgramSettings& s = Settings();
    const SettingsWindowState& w = Window();
    p::SetControlText(kSettingsDbName, s.DBName);
    p::SetControlText(kSettingsDbUser, s.DBUser);
    p::SetControlText(kSettingsDbPassword, s.DBPassword);
    p::SetControlText(kSettingsRowLimit, FormatInteger(s.MaxNumRows));

    // One entry per slot, in slot order, so an entry's index is its slot. ShowSlot,
    // RenameShownSlot and the takeover rely on that.
    p::ClearItems(kSettingsSlotSelector);
    for (const QueryDefinition& query : w.QueryWorkingCopy) {
        p::AddItem(kSettingsSlotSelector, query.Description);
    }
    p::SetControlState(kSettingsSlotSelector, w.ShownSlot);
    // Slots are numbered from 1 on screen, so slot 0 shows as Abfrage: 1.
    p::SetControlText(kSettingsSlotFrame, "Abfrage: " + std::to_string(w.ShownSlot + 1));
    ShowQueryFields(w.QueryWorkingCopy[static_cast<std::size_t>(w.ShownSlot)]);

    for (const FlagRow& row : kFlags) {
        p::SetControlState(row.id, s.*row.flag == 1 ? 1 : 0);
    }
    // The plug-in list is rebuilt from the folder on each fill, with the stored file selected when
    // it is found.
    FillPluginList();
    const bool use_plugin = s.UsePlugin == 1;
    // Sets the matching option: UsePlugin 1 picks the plug-in option, and any other value picks
    // the copy-key option.
    p::SetControlState(use_plugin ? kSettingsUsePluginOption : kSettingsCopyKeyOption, 1);
    // The configure button keeps the state that FillPluginList gave it.
    p::SetControlEnabled(kSettingsPluginList, use_plugin);
}

void TakeOverSettingsWindow() {
    // Without the window its controls read empty and would wipe the settings.
    if (!p::IsWindowOpen(p::kSettingsWindow)) {
        return;
    }
    ProgramSettings& s = Settings();
    SettingsWindowState& w = Window();
    s.DBName = p::ControlText(kSettingsDbName);
    s.DBUser = p::ControlText(kSettingsDbUser);
    s.DBPassword = p::ControlText(kSettingsDbPassword);
    // The typed row limit is clamped into kRowLimitLowest..kRowLimitHighest, so a value above the
    // highest is stored as the highest.
    s.MaxNumRows = std::clamp(ParseInteger(p::ControlText(kSettingsRowLimit)), kRowLimitLowest,
                              kRowLimitHighest);

    // Only the shown slot is taken over; the other slots keep what the working copy holds.
    QueryDefinition& query = w.QueryWorkingCopy[static_cast<std::size_t>(w.ShownSlot)];
    // The entry, not the text field: only RenameShownSlot puts a typed name there.
    query.Description = p::ItemText(kSettingsSlotSelector, w.ShownSlot);
    query.QueryActive = p::ControlState(kSettingsQueryActive) != 0 ? 1 : 0;
    // The interval is stored as parsed, with no clamping, unlike the row limit.
    query.Minutes = ParseInteger(p::ControlText(kSettingsInterval));
    for (const QueryTextRow& row : kQueryTexts) {
        const std::string text = p::ControlText(row.id);
        query.*row.text = row.multi_line ? WithCrLf(text) : text;
    }

    for (const FlagRow& row : kFlags) {
        // Checked boxes store 1 and unchecked boxes 0, whatever the flag held before.
        s.*row.flag = p::ControlState(row.id) != 0 ? 1 : 0;
    }
    s.UsePlugin = p::ControlState(kSettingsUsePluginOption) != 0 ? 1 : 0;
    // PluginFile takes the list's shown text. That is the no-plug-in entry when the folder had
    // nothing to list.
    s.PluginFile = p::ControlText(kSettingsPluginList);
}

void CommitWorkingCopy() {
    // The working copy lives only while the window is open.
    if (!p::IsWindowOpen(p::kSettingsWindow)) {
        return;
    }
    // Replaces every slot in the settings at once, then recomputes NoActiveQueries from them.
    Settings().queries = Window().QueryWorkingCopy;
    UpdateNoActiveQueries();
}

void UpdateNoActiveQueries() {
    // The flag is the negation of AnyQueryActive.
    SetNoActiveQueries(!AnyQueryActive());
}

void ShowSlot(int how) {
    SettingsWindowState& w = Window();
    if (!p::IsWindowOpen(p::kSettingsWindow)) {
        return;
    }
    // Every way takes the controls over first: a choice in the list that
    // dropped what was typed since the last takeover would lose it unasked.
    if (how == kShowChosenSlot) {
        const int chosen = p::ControlState(kSettingsSlotSelector);
        // A selector index outside the slots changes nothing, and no takeover happens either.
        if (chosen < 0 || chosen >= QuerySlotCount) {
            return;
        }
        TakeOverSettingsWindow();
        // The new slot is set only after the takeover has written the old one.
        w.ShownSlot = chosen;
    } else {
        TakeOverSettingsWindow();
        // Stepping back adds QuerySlotCount-1 instead of subtracting 1, so the modulo never sees a
        // negative sum. With 10 slots, back from slot 0 gives (0+9)%10 = 9, and forward from slot
        // 9 gives 0.
        const int step = how < 0 ? QuerySlotCount - 1 : 1;
        w.ShownSlot = (w.ShownSlot + step) % QuerySlotCount;
    }
    // Refilling also rebuilds the selector from the working copy, with the new slot selected.
    FillSettingsWindow();
}

void RenameShownSlot() {
    if (!p::IsWindowOpen(p::kSettingsWindow)) {
        return;
    }
    // Copies the selector's edit text into the shown slot's entry, which is where the takeover
    // reads the description.
    p::SetItemText(kSettingsSlotSelector, Window().ShownSlot,
                   p::ControlText(kSettingsSlotSelector));
}

void ShowSettingsQueryMenu() {
    SettingsWindowState& w = Window();
    if (!p::IsWindowOpen(p::kSettingsWindow) ||
        p::ControlState(kSettingsPages) != kSettingsQueriesPage) {
        return;
    }
    // Any earlier menu is freed first, so only one menu exists at a time and its handle stays in
    // the state.
    FreeSettingsQueryMenu();
    const int menu = p::CreatePopupMenu();
    if (menu < 0) {
        return;
    }
    // Stored before the menu is filled, so a later FreeSettingsQueryMenu frees it.
    w.SettingsQueryMenu = menu;
    const int copy = p::AddSubmenu(menu, "Kopiere die folgende Abfrage hierher");
    for (int slot = 0; slot < QuerySlotCount; ++slot) {
        const QueryDefinition& query = w.QueryWorkingCopy[static_cast<std::size_t>(slot)];
        // Only other active slots are offered. Each item id is kSettingsCopyFirst plus the slot
        // index, so slot 3 gets kSettingsCopyFirst + 3.
        if (slot != w.ShownSlot && query.QueryActive == 1) {
            p::AddMenuItem(copy, kSettingsCopyFirst + slot,
                           "Nr. " + std::to_string(slot + 1) + ": " + query.Description,
                           kImageMenuQuery);
        }
    }
    p::AddMenuSeparator(menu);
    p::AddMenuItem(menu, kMenuClearSlot,
                   "Abfrage Nr. " + std::to_string(w.ShownSlot + 1) + " löschen", kImageMenuQuit);
    p::ShowPopupMenu(menu, p::kSettingsWindow);
}

void CopySlotHere(int slot) {
    if (slot < 0 || slot >= QuerySlotCount || !p::IsWindowOpen(p::kSettingsWindow)) {
        return;
    }
    // Shows the source's query in the fields, then takes them over into the shown slot. The shown
    // slot keeps its own description, because ShowQueryFields leaves the selector alone.
    ShowQueryFields(Window().QueryWorkingCopy[static_cast<std::size_t>(slot)]);
    TakeOverSettingsWindow();
}

void ClearShownSlot() {
    if (!p::IsWindowOpen(p::kSettingsWindow)) {
        return;
    }
    // The entry and the edit text are both blanked, so the takeover stores an empty description.
    p::SetItemText(kSettingsSlotSelector, Window().ShownSlot, "");
    p::SetControlText(kSettingsSlotSelector, "");
    ShowQueryFields(QueryDefinition{});
    // The interval field is left blank instead of showing the default's formatted minutes.
    p::SetControlText(kSettingsInterval, "");
    TakeOverSettingsWindow();
}

void ApplySettingsWindow() {
    if (!p::IsWindowOpen(p::kSettingsWindow)) {
        return;
    }
    // Apply commits just as Save does, but it writes no file and builds no tray menu.
    TakeOverSettingsWindow();
    CommitWorkingCopy();
    ResetCountdowns();
    // The tray menu keeps what it was built with until the next save.
    RefreshQuerySelector();
    // Closing also keeps the window place and ends the pause of automatic mode.
    CloseSettingsWindow();
}

void SaveSettingsWindow() {
    if (!p::IsWindowOpen(p::kSettingsWindow)) {
        return;
    }
    TakeOverSettingsWindow();
    CommitWorkingCopy();
    // The values are in force whether or not the file could be written.
    const bool saved = ReportSettingsSave(SaveSettings());
    RefreshQuerySelector();
    BuildTrayMenu();
    // A failed save keeps the window open with its edits; the box has already told the user why.
    if (saved) {
        CloseSettingsWindow();
    }
}

void CloseSettingsWindow() {
    if (!p::IsWindowOpen(p::kSettingsWindow)) {
        return;
    }
    // The place is kept before DiscardSettingsWindow closes the window.
    KeepWindowPlace(p::kSettingsWindow, kSettingsPlace);
    DiscardSettingsWindow();
    // Called once the window is closed, so the pause taken on open ends.
    UpdateAutomaticMode();
}

bool SettingsWindowOpen() {
    return p::IsWindowOpen(p::kSettingsWindow);
}

void ChooseCopyKeyOption() {
    // With the copy-key option, neither the list nor the configure button is usable.
    p::SetControlEnabled(kSettingsPluginList, false);
    p::SetControlEnabled(kSettingsConfigurePlugin, false);
}

void ChoosePluginOption() {
    p::SetControlEnabled(kSettingsPluginList, true);
    // The configure button follows whether the shown plug-in is configurable.
    UpdatePluginConfigureButton();
}

void FillPluginList() {
    p::ClearItems(kSettingsPluginList);
    const std::string& wanted = Settings().PluginFile;
    int shown = -1;
    for (const std::string& name : ListPlugins()) {
        // Names are compared with case folded. The first match is selected, at the index it is
        // about to take.
        if (shown < 0 && SameFolded(name, wanted)) {
            shown = p::ItemCount(kSettingsPluginList);
        }
        p::AddItem(kSettingsPluginList, name);
    }
    // shown stays -1 when the stored file is not found, and the list then has no selection.
    p::SetControlState(kSettingsPluginList, shown);
    UpdatePluginConfigureButton();
    // The placeholder is added after the configure button was updated for the empty list, and it
    // is shown selected.
    if (p::ItemCount(kSettingsPluginList) == 0) {
        p::AddItem(kSettingsPluginList, kNoPluginEntry);
        p::SetControlState(kSettingsPluginList, 0);
    }
}

void UpdatePluginConfigureButton() {
    p::SetControlEnabled(kSettingsConfigurePlugin,
                         PluginConfigurable(p::ControlText(kSettingsPluginList)));
}

void ConfigureShownPlugin() {
    // A call that fails is told in a box.
    ReportPluginCall(ConfigurePlugin(p::ControlText(kSettingsPluginList)));
}

void ShowPluginHelp() {
    p::ShowMessageBox(p::MessageIcon::Information, p::MessageButtons::Ok, kPluginHelpText);
}

int ShownSlot() {
    return Window().ShownSlot;
}

void SetShownSlot(int slot) {
    // Stored as given; OpenSettingsWindow clamps it before use.
    Window().ShownSlot = slot;
}

int SettingsQueryMenuHandle() {
    // -1 while no menu exists.
    return Window().SettingsQueryMenu;
}

void RefreshQuerySelector() {
    const ApplicationState& app = App();
    p::ClearItems(kQuerySelector);
    // With no active queries, the selector is left empty and disabled.
    if (app.NoActiveQueries) {
        p::SetControlEnabled(kQuerySelector, false);
        return;
    }
    int first_slot = -1;
    int selected = -1;
    // The label of the selected query, if SelectedQuery is a valid slot.
    const std::string wanted = (app.SelectedQuery >= 0 && app.SelectedQuery < QuerySlotCount)
                                   ? QueryLabel(app.SelectedQuery)
                                   : std::string();
    // Only active slots get entries, so entry and slot indexes differ: active slots 2 and 5 become
    // entries 0 and 1.
    for (int slot = 0; slot < QuerySlotCount; ++slot) {
        if (Settings().queries[slot].QueryActive != 1) {
            continue;
        }
        const std::string entry = QueryLabel(slot);
        // The first entry whose label matches, ignoring case, becomes the selection.
        if (selected < 0 && SameFolded(entry, wanted)) {
            selected = p::ItemCount(kQuerySelector);
        }
        if (first_slot < 0) {
            first_slot = slot;
        }
        p::AddItem(kQuerySelector, entry);
    }
    if (first_slot < 0) {
        // Nothing active although the flag said otherwise: same as no queries.
        p::SetControlEnabled(kQuerySelector, false);
        return;
    }
    p::SetControlEnabled(kQuerySelector, true);
    // When the selected query has no entry, the first active slot becomes the selected query and
    // its entry, index 0, is shown.
    if (selected < 0) {
        selected = 0;
        SetSelectedQuery(first_slot);
    }
    p::SetControlState(kQuerySelector, selected);
}

}  // namespace quarnel
