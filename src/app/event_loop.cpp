/*
 * Runs the interactive program's event loop, one event per pass. Each pass waits for a toolkit
 * event, may move a minimized main window to the tray, and hands the event to the first matching
 * row of the route tables. It then lets the scheduler tick at most once a second. Each row fixes
 * one window, so no event matches rows in two tables. Inside a table the first matching row wins,
 * so a row with a specific sub-kind must come before a catch-all row for the same control. The
 * loop stops when a pass finds QuitRequested set in the application state.
 */
#include "app/event_loop.h"

#include <cstdint>
#include <span>

#include "app/field_query.h"
#include "app/scheduler.h"
#include "app/startup.h"
#include "app/stored_query.h"
#include "config/settings.h"
#include "core/app_state.h"
#include "core/status_line.h"
#include "db/database_connection.h"
#include "platform/os.h"
#include "platform/toolkit.h"
#include "ui/about_window.h"
#include "ui/connection_state.h"
#include "ui/desktop_notification.h"
#include "ui/help.h"
#include "ui/history_window.h"
#include "ui/list_export.h"
#include "ui/main_window.h"
#include "ui/message_window.h"
#include "ui/report_boxes.h"
#include "ui/result_list.h"
#include "ui/settings_window.h"
#include "ui/tray.h"

namespace quarnel {

namespace {

namespace p = platform;
using p::EventKind;

// Wildcard. In `first` it skips the id or key range check and leaves `last` unread. In `type` it
// accepts any sub-kind. Window and kind are never wildcards.
constexpr int kAny = -1;

// One row of the dispatch tables: the event it matches and what it runs.
// `first`/`last` bound the menu id, the control id or (for key releases) the
// key; `type` the gadget or tray sub-kind.
struct Route {
    int window;
    EventKind kind;
    int first;
    // Inclusive upper bound, read only when `first` is not kAny. Rows for a single id repeat it in
    // both fields.
    int last;
    int type;
    // Called with the matched event, once, and only for the first row that matches.
    void (*action)(const p::Event&);
};

// Whether the program stops depends on ConfirmQuit's answer. Declining leaves everything as it
// was.
void Quit(const p::Event&) {
    if (ConfirmQuit()) {
        RequestQuit();
    }
}

// With MinimizeAtQuit set to 1, closing only minimizes, and the settings window stays open. On a
// later pass MinimizeTest may then move the window to the tray.
void CloseMain(const p::Event& event) {
    if (Settings().MinimizeAtQuit == 1) {
        p::ShowWindow(p::kMainWindow, p::ShowState::Minimized);
        return;
    }
    Quit(event);
    // Whatever the answer, an open settings window closes without applying.
    CloseSettingsWindow();
}

void Toggle(const p::Event&) {
    ToggleConnection();
}
void AutomaticItem(const p::Event&) {
    ToggleAutomaticMode();
}
void SaveGeometry(const p::Event&) {
    SaveWindowPlaces(true);
}
void MinimizeToTrayItem(const p::Event&) {
    ToggleMinimizeToTray();
}
void ShowHiddenItem(const p::Event&) {
    ToggleShowHiddenRecords();
}
void MainWindowItem(const p::Event&) {
    RestoreFromTray();
}
void Selector(const p::Event&) {
    SelectQuery(-1);
}
void QueryFieldEvent(const p::Event&) {
    UpdateQueryFieldButtons();
}
void CopyQuery(const p::Event&) {
    CopyQueryToField();
}
void RunField(const p::Event&) {
    RunFieldQuery();
}
// A resized window lays its status fields out again.
void Resized(const p::Event& event) {
    SetStatusLine(event.window, kStatusLayoutOnly, "");
}
void TrayMenu(const p::Event&) {
    ShowTrayMenu();
}
void RunSelected(const p::Event&) {
    RunStoredQuery(App().SelectedQuery, false);
}
// "Sofort abfragen" in the tray menu, also while the message window is open.
void RunFromTray(const p::Event& event) {
    // Tray query items have consecutive ids starting at kTrayQueryFirst, so the offset is the
    // zero-based slot. For example, id kTrayQueryFirst + 2 selects and runs the third query.
    // SelectQuery runs first so that App().SelectedQuery names that slot.
    SelectQuery(event.id - kTrayQueryFirst);
    RunStoredQuery(App().SelectedQuery, false);
}

void ResultListMenu(const p::Event& event) {
    ShowResultListMenu(event.row);
}
void ResultListItem(const p::Event& event) {
    RunExportItem(kResultList, event.id);
}
void ResultListCopy(const p::Event& event) {
    CopyListRow(kResultList, event.row);
}

void ActivateRow(const p::Event&) {
    ActivateResultRow();
}
void SelectRow(const p::Event&) {
    ShowPropertyPanel();
}
void EditProperty(const p::Event&) {
    EditRecordProperty();
}
void ConfirmMessage(const p::Event&) {
    ConfirmMessageWindow();
}
void Rerun(const p::Event&) {
    RerunLastQuery();
}
void ShowAll(const p::Event&) {
    FillMessageList();
}
void PropertiesHelp(const p::Event&) {
    ShowRecordPropertiesHelp();
}
// Return acts on the list that has the focus, elsewhere not at all.
void MessageReturn(const p::Event&) {
    const int focus = p::FocusedControl(p::kMessageWindow);
    if (focus == kMessageResultList) {
        ActivateResultRow();
    } else if (focus == kMessagePropertyList) {
        EditRecordProperty();
    }
}
void MessageListMenu(const p::Event& event) {
    ShowMessageListMenu(event.row);
}
void MessageListItem(const p::Event& event) {
    RunMessageListItem(event.id);
}
void MessageListCopy(const p::Event& event) {
    CopyListRow(kMessageResultList, event.row);
}
void CloseMessage(const p::Event&) {
    CloseMessageWindow();
}
void NotificationClicked(const p::Event&) {
    RaiseMessageWindow();
}
// F1: the help page of the window whose shortcut it was.
void Help(const p::Event& event) {
    ShowHelp(event.id);
}

void AboutItem(const p::Event&) {
    OpenAboutWindow();
}

void HistoryItem(const p::Event&) {
    OpenHistoryWindow();
}
void HistoryChoice(const p::Event&) {
    ShowHistory();
}
void CloseHistory(const p::Event&) {
    CloseHistoryWindow();
}
void ToggleAbout(const p::Event&) {
    ToggleAboutView();
}
void CloseAbout(const p::Event&) {
    CloseAboutWindow();
}

void SettingsItem(const p::Event&) {
    OpenSettingsWindow();
}
// Changed access data are tried at once, so the user learns now, not at the
// next run, whether they work.
void ApplyWithReconnect(void (*apply)()) {
    // Read before `apply`, because only a change from open to closed means the settings were taken
    // and the window shut. An apply that leaves the window open, or data without connection
    // changes, never reconnects.
    const bool was_open = SettingsWindowOpen();
    apply();
    if (!was_open || SettingsWindowOpen() || !ConnectionSettingsChanged()) {
        return;
    }
    // An existing connection is closed first, so the toggle below always starts from a closed
    // connection and works with the new access data.
    if (Connected()) {
        CloseDatabaseConnection();
    }
    ToggleConnection();
}
void SaveSettingsItem(const p::Event&) {
    ApplyWithReconnect(SaveSettingsWindow);
}
void ApplySettings(const p::Event&) {
    ApplyWithReconnect(ApplySettingsWindow);
}
void CloseSettings(const p::Event&) {
    CloseSettingsWindow();
}
void PreviousSlot(const p::Event&) {
    ShowSlot(kShowPreviousSlot);
}
void NextSlot(const p::Event&) {
    ShowSlot(kShowNextSlot);
}
void RenameSlot(const p::Event&) {
    RenameShownSlot();
}
void ChosenSlot(const p::Event&) {
    ShowSlot(kShowChosenSlot);
}
void SettingsQueryMenu(const p::Event&) {
    ShowSettingsQueryMenu();
}
void CopySlot(const p::Event& event) {
    // Copy targets are consecutive menu ids from kSettingsCopyFirst. The offset is the zero-based
    // slot that is copied into the one shown.
    CopySlotHere(event.id - kSettingsCopyFirst);
}
void ClearSlot(const p::Event&) {
    ClearShownSlot();
}
void CopyKeyOption(const p::Event&) {
    ChooseCopyKeyOption();
}
void PluginOption(const p::Event&) {
    ChoosePluginOption();
}
void PluginChosen(const p::Event&) {
    UpdatePluginConfigureButton();
}
void ConfigurePluginButton(const p::Event&) {
    ConfigureShownPlugin();
}
void PluginHelp(const p::Event&) {
    ShowPluginHelp();
}

// Tray menu items and tray clicks are routed through the main window. The F8 row bounds the
// released key, not an id. The kMenuCopyRow to kMenuSaveCsv row covers every export item between
// them. Result list events other than the context menu and copy sub-kinds match nothing and are
// ignored.
const Route kMainRoutes[] = {
    {p::kMainWindow, EventKind::Menu, kMenuQuit, kMenuQuit, kAny, Quit},
    {p::kMainWindow, EventKind::Menu, kMenuAutomatic, kMenuAutomatic, kAny, AutomaticItem},
    {p::kMainWindow, EventKind::Menu, kMenuConnection, kMenuConnection, kAny, Toggle},
    {p::kMainWindow, EventKind::Menu, kMenuSettings, kMenuSettings, kAny, SettingsItem},
    {p::kMainWindow, EventKind::Menu, kMenuSaveGeometry, kMenuSaveGeometry, kAny, SaveGeometry},
    {p::kMainWindow, EventKind::Menu, kMenuMinimizeToTray, kMenuMinimizeToTray, kAny,
     MinimizeToTrayItem},
    {p::kMainWindow, EventKind::Menu, kMenuShowHidden, kMenuShowHidden, kAny, ShowHiddenItem},
    {p::kMainWindow, EventKind::Menu, kMenuAbout, kMenuAbout, kAny, AboutItem},
    {p::kMainWindow, EventKind::Menu, kMenuHistory, kMenuHistory, kAny, HistoryItem},
    {p::kMainWindow, EventKind::Menu, kMenuHelpMain, kMenuHelpMain, kAny, Help},
    {p::kMainWindow, EventKind::Menu, kTrayMainWindow, kTrayMainWindow, kAny, MainWindowItem},
    {p::kMainWindow, EventKind::Menu, kTrayQuit, kTrayQuit, kAny, Quit},
    {p::kMainWindow, EventKind::Menu, kTrayQueryFirst, kTrayQueryFirst + QuerySlotCount - 1, kAny,
     RunFromTray},
    {p::kMainWindow, EventKind::Gadget, kRunSelectedButton, kRunSelectedButton, kAny, RunSelected},
    {p::kMainWindow, EventKind::Gadget, kQuerySelector, kQuerySelector, kAny, Selector},
    {p::kMainWindow, EventKind::Gadget, kCopyQueryButton, kCopyQueryButton, kAny, CopyQuery},
    {p::kMainWindow, EventKind::Gadget, kRunFieldButton, kRunFieldButton, kAny, RunField},
    {p::kMainWindow, EventKind::KeyRelease, p::kKeyF8, p::kKeyF8, kAny, RunField},
    {p::kMainWindow, EventKind::Gadget, kQueryField, kQueryField, kAny, QueryFieldEvent},
    {p::kMainWindow, EventKind::Gadget, kResultList, kResultList, p::kGadgetContextMenu,
     ResultListMenu},
    {p::kMainWindow, EventKind::Gadget, kResultList, kResultList, p::kGadgetCopy, ResultListCopy},
    {p::kMainWindow, EventKind::Menu, kMenuCopyRow, kMenuSaveCsv, kAny, ResultListItem},
    {p::kMainWindow, EventKind::Resized, kAny, kAny, kAny, Resized},
    {p::kMainWindow, EventKind::Close, kAny, kAny, kAny, CloseMain},
    {p::kMainWindow, EventKind::Tray, kAny, kAny, p::kTrayRightRelease, TrayMenu},
};

// Three rows share kMessageResultList and differ only in sub-kind, so each of double click,
// selection change, context menu and copy gets its own action. The menu range from kMenuSnoozeDay
// overlaps the main window's export range without conflict, because the window differs.
const Route kMessageRoutes[] = {
    {p::kMessageWindow, EventKind::Gadget, kMessageResultList, kMessageResultList,
     p::kGadgetDoubleClick, ActivateRow},
    {p::kMessageWindow, EventKind::Gadget, kMessageResultList, kMessageResultList,
     p::kGadgetSelectionChange, SelectRow},
    {p::kMessageWindow, EventKind::Gadget, kMessagePropertyList, kMessagePropertyList,
     p::kGadgetDoubleClick, EditProperty},
    {p::kMessageWindow, EventKind::Gadget, kMessageResultList, kMessageResultList,
     p::kGadgetContextMenu, MessageListMenu},
    {p::kMessageWindow, EventKind::Gadget, kMessageResultList, kMessageResultList, p::kGadgetCopy,
     MessageListCopy},
    {p::kMessageWindow, EventKind::Menu, kMenuSnoozeDay, kMenuSaveCsv, kAny, MessageListItem},
    {p::kMessageWindow, EventKind::Gadget, kMessageOkButton, kMessageOkButton, kAny,
     ConfirmMessage},
    {p::kMessageWindow, EventKind::Gadget, kMessageRerunButton, kMessageRerunButton, kAny, Rerun},
    {p::kMessageWindow, EventKind::Gadget, kMessageShowAllBox, kMessageShowAllBox, kAny, ShowAll},
    {p::kMessageWindow, EventKind::Gadget, kMessageHelpButton, kMessageHelpButton, kAny,
     PropertiesHelp},
    {p::kMessageWindow, EventKind::Menu, kMenuMessageReturn, kMenuMessageReturn, kAny,
     MessageReturn},
    {p::kMessageWindow, EventKind::Menu, kMenuHelpMessage, kMenuHelpMessage, kAny, Help},
    {p::kMessageWindow, EventKind::Menu, kMenuMessageNotification, kMenuMessageNotification, kAny,
     NotificationClicked},
    {p::kMessageWindow, EventKind::Resized, kAny, kAny, kAny, Resized},
    {p::kMessageWindow, EventKind::Close, kAny, kAny, kAny, CloseMessage},
};

// The slot selector's edited text renames; any other event of it is a choice.
const Route kSettingsRoutes[] = {
    {p::kSettingsWindow, EventKind::RightButton, kAny, kAny, kAny, SettingsQueryMenu},
    {p::kSettingsWindow, EventKind::Menu, kSettingsCopyFirst,
     kSettingsCopyFirst + QuerySlotCount - 1, kAny, CopySlot},
    {p::kSettingsWindow, EventKind::Menu, kMenuClearSlot, kMenuClearSlot, kAny, ClearSlot},
    {p::kSettingsWindow, EventKind::Menu, kMenuSettingsSave, kMenuSettingsSave, kAny,
     SaveSettingsItem},
    {p::kSettingsWindow, EventKind::Menu, kMenuSettingsApply, kMenuSettingsApply, kAny,
     ApplySettings},
    {p::kSettingsWindow, EventKind::Menu, kMenuSettingsClose, kMenuSettingsClose, kAny,
     CloseSettings},
    {p::kSettingsWindow, EventKind::Menu, kMenuHelpSettings, kMenuHelpSettings, kAny, Help},
    {p::kSettingsWindow, EventKind::Gadget, kSettingsSaveButton, kSettingsSaveButton, kAny,
     SaveSettingsItem},
    {p::kSettingsWindow, EventKind::Gadget, kSettingsApplyButton, kSettingsApplyButton, kAny,
     ApplySettings},
    {p::kSettingsWindow, EventKind::Gadget, kSettingsCloseButton, kSettingsCloseButton, kAny,
     CloseSettings},
    {p::kSettingsWindow, EventKind::Gadget, kSettingsPreviousSlot, kSettingsPreviousSlot, kAny,
     PreviousSlot},
    {p::kSettingsWindow, EventKind::Gadget, kSettingsNextSlot, kSettingsNextSlot, kAny, NextSlot},
    {p::kSettingsWindow, EventKind::Gadget, kSettingsSlotSelector, kSettingsSlotSelector,
     p::kGadgetTextEdited, RenameSlot},
    {p::kSettingsWindow, EventKind::Gadget, kSettingsSlotSelector, kSettingsSlotSelector, kAny,
     ChosenSlot},
    {p::kSettingsWindow, EventKind::Gadget, kSettingsCopyKeyOption, kSettingsCopyKeyOption, kAny,
     CopyKeyOption},
    {p::kSettingsWindow, EventKind::Gadget, kSettingsUsePluginOption, kSettingsUsePluginOption,
     kAny, PluginOption},
    {p::kSettingsWindow, EventKind::Gadget, kSettingsPluginList, kSettingsPluginList, kAny,
     PluginChosen},
    {p::kSettingsWindow, EventKind::Gadget, kSettingsConfigurePlugin, kSettingsConfigurePlugin,
     kAny, ConfigurePluginButton},
    {p::kSettingsWindow, EventKind::Gadget, kSettingsPluginHelp, kSettingsPluginHelp, kAny,
     PluginHelp},
    {p::kSettingsWindow, EventKind::Close, kAny, kAny, kAny, CloseSettings},
};

// Keyboard releases are matched by their key code, every other event by its id. For example, in
// the tray query row an id of kTrayQueryFirst + 3 lies within first to last and matches. An id one
// past `last` does not match.
bool Matches(const Route& route, const p::Event& event) {
    if (route.window != event.window || route.kind != event.kind) {
        return false;
    }
    const int value = event.kind == EventKind::KeyRelease ? event.key : event.id;
    if (route.first != kAny && (value < route.first || value > route.last)) {
        return false;
    }
    return route.type == kAny || route.type == event.type;
}

// The button and the window's own close event both end in CloseAbout.
const Route kAboutRoutes[] = {
    {p::kAboutWindow, EventKind::Gadget, kAboutToggleButton, kAboutToggleButton, kAny, ToggleAbout},
    {p::kAboutWindow, EventKind::Gadget, kAboutCloseButton, kAboutCloseButton, kAny, CloseAbout},
    {p::kAboutWindow, EventKind::Close, kAny, kAny, kAny, CloseAbout},
};

// The first row covers every gadget id from the query selector through the range selector. Any
// change to either selector, or to a control whose id lies between them, shows the history again.
const Route kHistoryRoutes[] = {
    {p::kHistoryWindow, EventKind::Gadget, kHistoryQuerySelector, kHistoryRangeSelector, kAny,
     HistoryChoice},
    {p::kHistoryWindow, EventKind::Menu, kMenuHistoryEscape, kMenuHistoryEscape, kAny,
     CloseHistory},
    {p::kHistoryWindow, EventKind::Close, kAny, kAny, kAny, CloseHistory},
};

// The search order across tables does not change the result, because every row fixes its window.
// It only sets which rows are compared first.
const std::span<const Route> kRouteTables[] = {kMainRoutes, kSettingsRoutes, kMessageRoutes,
                                               kAboutRoutes, kHistoryRoutes};

// An event that no row matches is dropped without any action.
void Dispatch(const p::Event& event) {
    for (const std::span<const Route> table : kRouteTables) {
        for (const Route& route : table) {
            if (Matches(route, event)) {
                route.action(event);
                return;
            }
        }
    }
}

// A minimized main window goes to the tray when the user asked for that.
void MinimizeTest() {
    // Called on passes without an event and on main window events. The InTray test keeps GoToTray
    // from being repeated while the window stays minimized in the tray.
    const ApplicationState& app = App();
    if (p::IsWindowMinimized(p::kMainWindow) && !app.InTray && app.MinimizeToTray) {
        GoToTray();
    }
}

// The tick time kept by the loop; elapsed time is taken modulo 2^32, so
// neither the counter's wrap-around nor a jump of the clock stops the ticks,
// and a jump starts one tick only.
struct SchedulerClock {
    // Starts at zero. The first tick therefore comes once the counter has moved more than 1000
    // past zero.
    std::uint32_t last_tick = 0;
};
// Function-local static, created on first use and kept for the whole run.
SchedulerClock& Clock() {
    static SchedulerClock clock;
    return clock;
}

// Without automatic mode, or with neither a live connection nor a lost one, the clock is not even
// read. last_tick then stays put, and the first check after re-enabling ticks at once if more than
// a second has passed.
void SchedulerCheck() {
    // A connection a run found gone is taken up again by the next due run.
    if (!App().AutomaticMode || !(Connected() || ConnectionLost())) {
        return;
    }
    const std::uint32_t now = p::TickCount();
    // Unsigned subtraction wraps. For example, last_tick 0xFFFFFF00 and now 0x00000300 give 0x400
    // (1024), which is over 1000, so the scheduler ticks. A backward jump gives a huge difference,
    // starts one tick and resets last_tick to now. The comparison is strict, and ticks can come
    // later than a second, because a pass may wait up to its wait time.
    if (static_cast<std::uint32_t>(now - Clock().last_tick) > 1000) {
        Clock().last_tick = now;
        RunSchedulerTick();
    }
}

}  // namespace

// A pass that times out yields an event of kind None. Nothing is dispatched then, but the tray
// test and the scheduler check still run. The quit flag is read last, so a pass that requests
// quitting still finishes its scheduler check.
bool RunEventLoopPass(int wait_ms) {
    const p::Event event = p::WaitEvent(wait_ms);
    if (event.kind == EventKind::None || event.window == p::kMainWindow) {
        MinimizeTest();
    }
    if (event.kind != EventKind::None) {
        Dispatch(event);
    }
    SchedulerCheck();
    return !App().QuitRequested;
}

// The wait of each pass also bounds how late a due scheduler tick can start while no events
// arrive.
void RunEventLoop() {
    while (RunEventLoopPass(kEventWaitMs)) {
    }
}

}  // namespace quarnel
