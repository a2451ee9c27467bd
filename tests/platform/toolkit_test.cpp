/*
 * Exercises the toolkit layer only through its public functions: windows, controls, anchors,
 * events, menus, shortcuts, keyboard focus, the status bar, report lists and their sorting,
 * drop-down lists, dialogs, the tray and text conversion. Each test starts from a fixture that
 * ensures the toolkit is up and ends by clearing the dialog handler and releasing the toolkit, so
 * window ids, control ids, images and queued events do not carry from one test to the next. Small
 * helpers fill option structs with defaults, drain the queue into a vector and count matching
 * events. Simulate* calls act as user input and are expected to queue events, while program
 * setters are expected to stay silent, and most tests check that split by taking everything queued
 * after an action.
 */
#include "platform/toolkit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/workspace.h"

namespace quarnel::platform {
namespace {

// Base fixture for every test here; the report-list and sorted-list fixtures build on it, so their
// setup always runs after the toolkit is ensured.
class ToolkitTest : public ::testing::Test {
protected:
    // Runs before each test; the release test shows that the toolkit must be ensured again after
    // ReleaseToolkit before windows can be opened.
    void SetUp() override { testing::EnsureToolkit(); }
    // The handler is cleared before the release, so no later dialog call can reach a lambda that
    // captured a test's locals by reference, as the dialog test's handler does.
    void TearDown() override {
        SetDialogHandler(nullptr);
        // Closes windows, drops controls, images, menus, the tray icon and queued events, as the
        // release test checks, so the next test starts empty.
        ReleaseToolkit();
    }
};

// Everything the toolkit has queued by now.
std::vector<Event> TakeAll() {
    // Collects events in the order TakeEvent hands them out, stopping at the first event of kind
    // None.
    std::vector<Event> events;
    // The cap of 1000 bounds the loop if the queue never runs dry; a test comparing sizes then
    // fails instead of hanging.
    for (int i = 0; i < 1000; ++i) {
        const Event event = TakeEvent();
        if (event.kind == EventKind::None) {
            break;
        }
        events.push_back(event);
    }
    return events;
}

// Matches kind and window exactly; a negative id or type means "any". For example, Count(events,
// Gadget, 0, 2, kGadgetFocus) counts only focus events of control 2 in window 0, while
// Count(events, Resized, 2) counts every resize of window 2.
int Count(const std::vector<Event>& events, EventKind kind, int window, int id = -1,
          int type = -1) {
    int count = 0;
    for (const Event& event : events) {
        if (event.kind == kind && event.window == window && (id < 0 || event.id == id) &&
            (type < 0 || event.type == type)) {
            ++count;
        }
    }
    return count;
}

// The fixed title "Test" is what the window-state test reads back first; the window sits at 40,30
// with the given size, and without arguments it has neither menu bar nor status bar.
WindowOptions Options(int width, int height, bool menu_bar = false, int status_parts = 0) {
    WindowOptions options;
    options.title = "Test";
    options.geometry = Rect{40, 30, width, height};
    options.menu_bar = menu_bar;
    options.status_parts = status_parts;
    return options;
}

// Defaults put the control into window 0 with top-left anchors and no text; tests for other
// windows pass anchors explicitly so they can reach the window argument.
ControlOptions Control(ControlKind kind, int id, Rect rect, std::string text = {},
                       int anchors = kAnchorTopLeft, int window = 0) {
    ControlOptions options;
    options.kind = kind;
    options.id = id;
    options.window = window;
    options.rect = rect;
    options.text = std::move(text);
    options.anchors = anchors;
    return options;
}

// Shown, active and with nothing left in the queue.
void ShowSettled(int window) {
    // Leaves the window shown, active and with an empty queue, so a following TakeAll sees only
    // what the test's own action caused.
    ShowWindow(window, ShowState::Normal);
    ActivateWindow(window);
    DrainEvents();
    // A second drain discards whatever was queued while the first one ran, so the empty queue the
    // tests assume afterwards holds.
    DrainEvents();
}

// Compares all four fields; tests pair it with Describe so a failure prints the rectangle actually
// found.
bool Same(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Formats as "x,y widthxheight"; for example {10, 70, 380, 20} becomes "10,70 380x20".
std::string Describe(const Rect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

// XPM image data: the header line declares 4 by 4 pixels, one colour and one character per pixel,
// followed by the colour line and four pixel rows. Tests load it under whatever image id they
// need.
const char* const kRedXpm[] = {
    "4 4 1 1", "r c #FF0000", "rrrr", "rrrr", "rrrr", "rrrr",
};

// ---------------------------------------------------------------- events

TEST_F(ToolkitTest, ClickAndF8ReleaseArriveOnceEachWhereverTheKeyIsReleased) {
    // Five controls of different kinds, so the key-release check covers controls that keep keys
    // for themselves as well as plain ones.
    ASSERT_TRUE(OpenWindow(0, Options(400, 300)));
    ASSERT_TRUE(CreateControl(Control(ControlKind::Button, 1, {10, 10, 80, 25}, "&Los")));
    ASSERT_TRUE(CreateControl(Control(ControlKind::TextField, 2, {10, 40, 100, 20})));
    ASSERT_TRUE(CreateControl(Control(ControlKind::RichTextField, 3, {10, 70, 200, 60})));
    ASSERT_TRUE(CreateControl(Control(ControlKind::ReportList, 4, {10, 140, 200, 60})));
    ASSERT_TRUE(CreateControl(Control(ControlKind::ComboBox, 5, {220, 10, 100, 100})));
    ShowSettled(0);

    // A button click must come out as exactly one Gadget event of type kGadgetChanged carrying the
    // window and the control id.
    SimulateClick(1);
    std::vector<Event> events = TakeAll();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, EventKind::Gadget);
    EXPECT_EQ(events[0].window, 0);
    EXPECT_EQ(events[0].id, 1);
    EXPECT_EQ(events[0].type, kGadgetChanged);

    // The F8 release is sent to each control in turn; every time it must arrive once, attributed
    // to window 0, whichever control had the key.
    for (int id : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE("control " + std::to_string(id));
        SimulateKeyRelease(id, kKeyF8);
        events = TakeAll();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, EventKind::KeyRelease);
        EXPECT_EQ(events[0].window, 0);
        EXPECT_EQ(events[0].key, kKeyF8);
    }
}

TEST_F(ToolkitTest, KeyReleasesCarryWindowsKeyCodes) {
    ASSERT_TRUE(OpenWindow(1, Options(300, 200)));
    ASSERT_TRUE(CreateControl(
        Control(ControlKind::TextField, 2, {10, 40, 100, 20}, {}, kAnchorTopLeft, 1)));
    ShowSettled(1);
    // Named constants, a bare number and the letter and digit characters alike must come back
    // unchanged in the event's key field, and the event is attributed to window 1, where the field
    // lives.
    for (int key : {kKeyF1, kKeyF8, 123, kKeyReturn, kKeyEscape, int('A'), int('7')}) {
        SimulateKeyRelease(2, key);
        const std::vector<Event> events = TakeAll();
        ASSERT_EQ(events.size(), 1u) << key;
        EXPECT_EQ(events[0].kind, EventKind::KeyRelease);
        EXPECT_EQ(events[0].window, 1);
        EXPECT_EQ(events[0].key, key);
    }
}

// Every kind of control is changed by program calls only; at the end the queue must still be
// empty, so none of these setters may raise a Gadget event.
TEST_F(ToolkitTest, ProgramChangesRaiseNoEvents) {
    ASSERT_TRUE(OpenWindow(0, Options(500, 400)));
    ASSERT_TRUE(CreateControl(Control(ControlKind::TextField, 1, {5, 5, 100, 20})));
    ASSERT_TRUE(CreateControl(Control(ControlKind::RichTextField, 2, {5, 30, 100, 50})));
    ASSERT_TRUE(CreateControl(Control(ControlKind::MultiLineEdit, 3, {5, 90, 100, 50})));
    ASSERT_TRUE(CreateControl(Control(ControlKind::CheckBox, 4, {5, 150, 100, 20}, "Check")));
    ControlOptions option = Control(ControlKind::OptionButton, 5, {5, 175, 100, 20}, "Eins");
    option.group_start = true;
    ASSERT_TRUE(CreateControl(option));
    ASSERT_TRUE(CreateControl(Control(ControlKind::OptionButton, 6, {5, 195, 100, 20}, "Zwei")));
    ASSERT_TRUE(CreateControl(Control(ControlKind::ComboBox, 7, {120, 5, 100, 100})));
    ASSERT_TRUE(CreateControl(Control(ControlKind::EditableComboBox, 8, {120, 40, 100, 100})));
    ASSERT_TRUE(CreateControl(Control(ControlKind::ReportList, 9, {120, 80, 200, 100})));
    ASSERT_TRUE(CreateControl(Control(ControlKind::Tabs, 10, {250, 200, 200, 150}, "A\nB")));
    ASSERT_TRUE(CreateControl(Control(ControlKind::DatePicker, 11, {120, 200, 100, 20})));
    ShowSettled(0);

    SetControlText(1, "abc");
    SetControlText(2, "select 1");
    SetControlText(3, "x\ny");
    SetControlState(4, 1);
    // Option 6 is set, then option 5 of the same group, then 5 cleared: both read 0 afterwards, so
    // setting 5 cleared 6 and clearing 5 does not bring 6 back.
    SetControlState(6, 1);
    SetControlState(5, 1);
    SetControlState(5, 0);
    // Both drop-down kinds get items, a selection, a renamed item and a cleared selection (-1),
    // all without events.
    for (int id : {7, 8}) {
        AddItem(id, "eins");
        AddItem(id, "zwei");
        SetControlState(id, 1);
        SetItemText(id, 0, "neu");
        SetControlState(id, -1);
    }
    // The typed text set after the selection was cleared must survive, as the final check on
    // control 8 shows.
    SetControlText(8, "getippt");
    SetListColumns(9, {{"A", 50}, {"B", 50}});
    SetListRows(9, {{"1", "2"}, {"3", "4"}});
    AppendListRow(9, {"5", "6"});
    SetControlState(9, 1);
    SetListCell(9, 0, 0, "x");
    RemoveListRow(9, 1);
    SetControlState(10, 1);
    // Date values are in seconds, 86400 per day, so this is 400 days after zero.
    SetDateValue(11, 86400 * 400);
    // Focus moved by the program is quiet too, unlike focus moved by Tab in the rich-text test.
    SetFocus(2);
    SetFocus(7);
    SetFocus(1);
    SetSelection(2, 0, 3);

    EXPECT_TRUE(TakeAll().empty());
    EXPECT_EQ(ControlState(5), 0);
    EXPECT_EQ(ControlState(6), 0);
    EXPECT_EQ(ControlText(8), "getippt");
}

TEST_F(ToolkitTest, TypingIntoFieldsIsReportedAsTheUsersChange) {
    ASSERT_TRUE(OpenWindow(0, Options(400, 300)));
    ASSERT_TRUE(CreateControl(Control(ControlKind::TextField, 1, {5, 5, 100, 20})));
    ASSERT_TRUE(CreateControl(Control(ControlKind::PasswordField, 2, {5, 30, 100, 20})));
    ASSERT_TRUE(CreateControl(Control(ControlKind::RichTextField, 3, {5, 60, 200, 60})));
    ASSERT_TRUE(CreateControl(Control(ControlKind::MultiLineEdit, 4, {5, 130, 200, 60})));
    ShowSettled(0);
    // Each text kind, the password field included, must report a typed key once as kGadgetChanged;
    // the letter key without Shift types a lower-case "q".
    for (int id : {1, 2, 3, 4}) {
        SCOPED_TRACE("control " + std::to_string(id));
        SetFocus(id);
        // Drains what SetFocus queued so the count below sees only the typing.
        DrainEvents();
        SimulateKeyPress(id, 'Q');
        const std::vector<Event> events = TakeAll();
        EXPECT_EQ(Count(events, EventKind::Gadget, 0, id, kGadgetChanged), 1);
        EXPECT_EQ(ControlText(id), "q");
    }
}

TEST_F(ToolkitTest, RichTextFieldReportsFocusChanges) {
    ASSERT_TRUE(OpenWindow(0, Options(400, 300)));
    ASSERT_TRUE(CreateControl(Control(ControlKind::TextField, 1, {5, 5, 100, 20})));
    ASSERT_TRUE(CreateControl(Control(ControlKind::RichTextField, 2, {5, 30, 200, 60})));
    ShowSettled(0);
    SetFocus(1);
    DrainEvents();
    SimulateKeyPress(1, 9);  // Tab moves on to the rich-text field
    // Tab must move focus from the single-line field to the rich-text field and queue one
    // kGadgetFocus for the field receiving focus.
    EXPECT_EQ(FocusedControl(0), 2);
    EXPECT_EQ(Count(TakeAll(), EventKind::Gadget, 0, 2, kGadgetFocus), 1);
}

TEST_F(ToolkitTest, CloseBoxOnlyAsksAndProgramCloseReallyCloses) {
    ASSERT_TRUE(OpenWindow(1, Options(300, 200)));
    ASSERT_TRUE(CreateControl(Control(ControlKind::Button, 8, {5, 5, 80, 25}, "OK", 0, 1)));
    ShowSettled(1);
    // The close box only asks: a single Close event is queued and the window stays open and
    // visible until the program decides.
    SimulateCloseBox(1);
    const std::vector<Event> events = TakeAll();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, EventKind::Close);
    EXPECT_EQ(events[0].window, 1);
    EXPECT_TRUE(IsWindowOpen(1));
    EXPECT_TRUE(IsWindowVisible(1));

    // A program close is immediate and silent, takes the window's controls with it and frees both
    // ids for reuse.
    CloseWindow(1);
    EXPECT_FALSE(IsWindowOpen(1));
    EXPECT_FALSE(ControlExists(8));
    EXPECT_TRUE(TakeAll().empty());
    // Its id is free again for the next opening.
    ASSERT_TRUE(OpenWindow(1, Options(300, 200)));
    EXPECT_TRUE(CreateControl(Control(ControlKind::Button, 8, {5, 5, 80, 25}, "OK", 0, 1)));
}

TEST_F(ToolkitTest, WaitEventTimesOutWithNoneAndReturnsPostedEvents) {
    // With nothing queued, a short wait ends with an event of kind None rather than blocking.
    EXPECT_EQ(WaitEvent(20).kind, EventKind::None);
    PostEvent({EventKind::Menu, 0, 7, 0, 0});
    PostEvent({EventKind::Gadget, 1, 3, 5, 0});
    // The long wait returns at once because events are already queued; they come back in posting
    // order, first the Menu event, then the Gadget event.
    const Event first = WaitEvent(60000);
    EXPECT_EQ(first.kind, EventKind::Menu);
    EXPECT_EQ(first.id, 7);
    const Event second = TakeEvent();
    EXPECT_EQ(second.kind, EventKind::Gadget);
    EXPECT_EQ(second.type, 5);
    PostEvent({EventKind::Menu, 0, 1, 0, 0});
    // DrainEvents also discards posted events, so TakeEvent afterwards finds nothing.
    DrainEvents();
    EXPECT_EQ(TakeEvent().kind, EventKind::None);
}

// ---------------------------------------------------------------- windows and anchors

TEST_F(ToolkitTest, AnchorsKeepDistancesToTheirEdges) {
    ASSERT_TRUE(OpenWindow(0, Options(300, 200)));
    struct Case {
        int id;
        int anchors;
        Rect design;
        Rect grown;  // after the window grew by 100 x 50
    };
    // Each case gives the design rectangle and the one expected after the window grows by 100 by
    // 50. An anchor on both opposite edges stretches, on the far edge only it moves: case 3 grows
    // 280 to 380 wide, case 4 moves from x 240 to 340, case 6 moves from y 175 to 225, case 5
    // grows to 380 by 90, and kAnchorNone stays put like top-left.
    const std::vector<Case> cases = {
        {1, kAnchorTopLeft, {10, 10, 50, 20}, {10, 10, 50, 20}},
        {2, kAnchorNone, {10, 40, 50, 20}, {10, 40, 50, 20}},
        {3, kAnchorLeft | kAnchorTop | kAnchorRight, {10, 70, 280, 20}, {10, 70, 380, 20}},
        {4, kAnchorTop | kAnchorRight, {240, 100, 50, 20}, {340, 100, 50, 20}},
        {5, kAnchorAll, {10, 130, 280, 40}, {10, 130, 380, 90}},
        {6, kAnchorLeft | kAnchorBottom, {10, 175, 50, 20}, {10, 225, 50, 20}},
        {7, kAnchorRight | kAnchorBottom, {240, 175, 50, 20}, {340, 225, 50, 20}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(CreateControl(Control(ControlKind::Button, c.id, c.design, "x", c.anchors)));
    }
    SimulateResize(0, 400, 250);
    for (const Case& c : cases) {
        EXPECT_TRUE(Same(ControlGeometry(c.id), c.grown))
            << c.id << ": " << Describe(ControlGeometry(c.id));
    }
    // Back at the design size every control must match its design rectangle exactly, so positions
    // are computed from the design, not accumulated from earlier resizes.
    SimulateResize(0, 300, 200);
    for (const Case& c : cases) {
        EXPECT_TRUE(Same(ControlGeometry(c.id), c.design))
            << c.id << ": " << Describe(ControlGeometry(c.id));
    }
    // Far below the design size a growing control ends at nothing, never below.
    SimulateResize(0, 100, 100);
    EXPECT_EQ(ControlGeometry(5).width, 80);
    EXPECT_EQ(ControlGeometry(5).height, 0);
}

TEST_F(ToolkitTest, MenuAndStatusBarTakeTheirRoomFromTheDesignClientArea) {
    // As a window whose menu bar and status bar are added inside the client area:
    // at the design size a control filling down to the design bottom ends at the
    // status bar; the window's client size excludes the menu bar.
    ASSERT_TRUE(OpenWindow(0, Options(305, 180, true, 3)));
    AddMenu(0, "Programm");
    ASSERT_TRUE(
        CreateControl(Control(ControlKind::RichTextField, 5, {5, 40, 295, 100}, {}, kAnchorAll)));
    // Setting the same design size must read back unchanged, with the client width equal to the
    // window width of 305.
    SetWindowGeometry(0, Rect{10, 20, 305, 180});
    const Rect geometry = WindowGeometry(0);
    EXPECT_EQ(geometry.x, 10);
    EXPECT_EQ(geometry.y, 20);
    EXPECT_EQ(geometry.width, 305);
    EXPECT_EQ(geometry.height, 180);
    EXPECT_EQ(ClientWidth(0), 305);
    const Rect at_design = ControlGeometry(5);
    EXPECT_GT(at_design.height, 100);  // the menu bar's height came back to it

    // Growing by 100 by 50 must grow the all-anchored control by exactly that, on top of the
    // height it got back at design size.
    SimulateResize(0, 405, 230);
    const Rect grown = ControlGeometry(5);
    EXPECT_EQ(grown.width, at_design.width + 100);
    EXPECT_EQ(grown.height, at_design.height + 50);
}

TEST_F(ToolkitTest, MinimumClientSizeHolds) {
    ASSERT_TRUE(OpenWindow(0, Options(305, 180, true, 3)));
    AddMenu(0, "Programm");
    // The minimum is set after the menu bar exists; both the simulated resize and the program's
    // own geometry call are held at 305 by 75, while a larger size passes unchanged.
    SetMinimumClientSize(0, 305, 75);
    SimulateResize(0, 100, 30);
    EXPECT_EQ(WindowGeometry(0).width, 305);
    EXPECT_EQ(WindowGeometry(0).height, 75);
    SetWindowGeometry(0, Rect{0, 0, 200, 50});
    EXPECT_EQ(WindowGeometry(0).width, 305);
    EXPECT_EQ(WindowGeometry(0).height, 75);
    SimulateResize(0, 500, 400);
    EXPECT_EQ(WindowGeometry(0).width, 500);
    EXPECT_EQ(WindowGeometry(0).height, 400);
}

TEST_F(ToolkitTest, ResizingAShownWindowReportsResized) {
    ASSERT_TRUE(OpenWindow(2, Options(300, 200)));
    ShowSettled(2);
    SimulateResize(2, 350, 260);
    // At least one Resized event is expected, since a single resize may report more than once.
    EXPECT_GE(Count(TakeAll(), EventKind::Resized, 2), 1);
}

TEST_F(ToolkitTest, ControlsOnTabPagesFollowThePage) {
    ASSERT_TRUE(OpenWindow(1, Options(440, 345)));
    // Tab titles are given as one text separated by line feeds; this control has three pages, and
    // its child controls name it through parent_tabs and a page index.
    ControlOptions tabs = Control(ControlKind::Tabs, 100, {10, 5, 425, 305},
                                  "Datenbank\nAbfragen\nProgrammeinstellungen", kAnchorAll, 1);
    ASSERT_TRUE(CreateControl(tabs));
    ControlOptions where =
        Control(ControlKind::MultiLineEdit, 101, {68, 123, 335, 90}, {}, kAnchorAll, 1);
    where.parent_tabs = 100;
    where.page = 1;
    ASSERT_TRUE(CreateControl(where));
    ControlOptions interval =
        Control(ControlKind::TextField, 102, {68, 243, 45, 20}, {}, kAnchorLeft | kAnchorBottom, 1);
    interval.parent_tabs = 100;
    interval.page = 1;
    ASSERT_TRUE(CreateControl(interval));
    // A page's controls are placed in window coordinates, exactly as designed, not relative to the
    // tab page.
    EXPECT_TRUE(Same(ControlGeometry(101), Rect{68, 123, 335, 90}))
        << Describe(ControlGeometry(101));
    EXPECT_EQ(TabTitle(100, 2), "Programmeinstellungen");

    // The window grows by 100 by 100: the all-anchored field grows from 335 by 90 to 435 by 190,
    // and the left-bottom field moves from y 243 to 343.
    SimulateResize(1, 540, 445);
    EXPECT_TRUE(Same(ControlGeometry(101), Rect{68, 123, 435, 190}))
        << Describe(ControlGeometry(101));
    EXPECT_TRUE(Same(ControlGeometry(102), Rect{68, 343, 45, 20}))
        << Describe(ControlGeometry(102));

    ShowSettled(1);
    // Page 0 is shown first, so a control on page 1 is hidden until the program selects that page
    // through the tab control's state.
    EXPECT_FALSE(IsControlVisible(101));
    SetControlState(100, 1);
    EXPECT_TRUE(IsControlVisible(101));
    EXPECT_EQ(ControlState(100), 1);
    SetTabTitle(100, 3, "Neu");
    EXPECT_EQ(TabTitle(100, 3), "Neu");
    // Selecting a page and retitling one by program raise no events.
    EXPECT_TRUE(TakeAll().empty());
}

TEST_F(ToolkitTest, OwnedWindowStaysUsableWhileItsOwnerIsDisabledAndGoesWithIt) {
    ASSERT_TRUE(OpenWindow(0, Options(300, 200)));
    WindowOptions message = Options(300, 200);
    message.owner = 0;
    ASSERT_TRUE(OpenWindow(2, message));
    ASSERT_TRUE(CreateControl(Control(ControlKind::Button, 62, {5, 5, 80, 25}, "OK", 0, 2)));
    // Disabling the owner leaves the owned window and its button enabled, and the button's click
    // is still reported, attributed to window 2.
    SetWindowEnabled(0, false);
    EXPECT_FALSE(IsWindowEnabled(0));
    EXPECT_TRUE(IsWindowEnabled(2));
    EXPECT_TRUE(IsControlEnabled(62));
    SimulateClick(62);
    EXPECT_EQ(Count(TakeAll(), EventKind::Gadget, 2, 62), 1);
    SetWindowEnabled(0, true);
    EXPECT_TRUE(IsWindowEnabled(0));

    // Closing the owner closes the owned window and its controls with it.
    CloseWindow(0);
    EXPECT_FALSE(IsWindowOpen(2));
    EXPECT_FALSE(ControlExists(62));
}

// The layouts were drawn for a narrower font than the one that stands in.
TEST_F(ToolkitTest, CaptionsTooLongForTheirControlAreShownWhole) {
    ASSERT_TRUE(OpenWindow(0, Options(440, 200)));
    const std::string long_text =
        "Fenster minimieren, wenn Fenster geschlossen wird (X-Knopf im Fenstertitel)";
    // Each caption is longer than its rectangle allows in the font in use; CaptionFits must still
    // report the whole caption shown, also after a later text change, and the stored text is never
    // shortened.
    ASSERT_TRUE(CreateControl(Control(ControlKind::CheckBox, 1, {18, 10, 385, 20}, long_text)));
    ASSERT_TRUE(CreateControl(Control(ControlKind::OptionButton, 2, {18, 40, 200, 15},
                                      "Kopiere Schlüsselspalte ins Clipboard")));
    ASSERT_TRUE(CreateControl(Control(ControlKind::Button, 3, {18, 70, 100, 25}, "OK")));
    for (const int id : {1, 2, 3}) {
        EXPECT_TRUE(CaptionFits(id)) << id;
    }
    SetControlText(3, "Plugin konfigurieren");
    EXPECT_TRUE(CaptionFits(3));
    EXPECT_EQ(ControlText(1), long_text);
}

TEST_F(ToolkitTest, WindowStatesTitleAndStayOnTop) {
    ASSERT_TRUE(OpenWindow(0, Options(300, 200)));
    // A newly opened window is not yet visible; ShowSettled makes it so.
    EXPECT_FALSE(IsWindowVisible(0));
    EXPECT_EQ(WindowTitle(0), "Test");
    SetWindowTitle(0, "Quarnel [manueller Modus]");
    EXPECT_EQ(WindowTitle(0), "Quarnel [manueller Modus]");
    ShowSettled(0);
    EXPECT_TRUE(IsWindowVisible(0));
    // A minimize done by the user is undone by ShowWindow with the normal state.
    SimulateMinimize(0);
    EXPECT_TRUE(IsWindowMinimized(0));
    ShowWindow(0, ShowState::Normal);
    EXPECT_FALSE(IsWindowMinimized(0));
    // Turning stay-on-top on must neither hide the window nor be lost; hiding afterwards is a
    // separate step.
    SetWindowStayOnTop(0, true);
    EXPECT_TRUE(IsWindowVisible(0));
    EXPECT_TRUE(IsWindowStayOnTop(0));
    ShowWindow(0, ShowState::Hidden);
    EXPECT_FALSE(IsWindowVisible(0));
    EXPECT_GT(PrimaryDisplaySize().width, 0);
}

// A dialog of a window that stays on top would otherwise open behind it,
// and its owner, disabled meanwhile, would look frozen.
TEST_F(ToolkitTest, WindowOwnedByOneOnTopStaysOnTopToo) {
    WindowOptions owner = Options(300, 200);
    owner.stay_on_top = true;
    // The owner stays on top from the start, and the owned window inherits that flag when it is
    // opened.
    ASSERT_TRUE(OpenWindow(2, owner));
    WindowOptions dialog = Options(120, 60);
    dialog.owner = 2;
    ASSERT_TRUE(OpenWindow(4, dialog));
    EXPECT_TRUE(IsWindowStayOnTop(4));
    // Once the owner loses the flag, opening the owned window again yields a window that is not on
    // top, so the flag is taken from the owner at opening time.
    SetWindowStayOnTop(2, false);
    ASSERT_TRUE(OpenWindow(4, dialog));
    EXPECT_FALSE(IsWindowStayOnTop(4));
}

// ---------------------------------------------------------------- status bar

TEST_F(ToolkitTest, StatusBarPartsTextsAndIcon) {
    ASSERT_TRUE(OpenWindow(0, Options(305, 180, true, 3)));
    // With three parts and no widths given, the parts end at 100, 200 and 300.
    EXPECT_EQ(StatusParts(0), (std::vector<int>{100, 200, 300}));
    SetStatusText(0, 0, "Demo     ", Align::Left);
    SetStatusText(0, 1, "50% ", Align::Right);
    SetStatusText(0, 2, " Zur Datenbank verbunden", Align::Left);
    // Redraw is switched off around the change of part widths; the texts already set must survive
    // the new widths.
    SetStatusRedraw(0, false);
    SetStatusParts(0, {40, 100, 287});
    SetStatusRedraw(0, true);
    EXPECT_EQ(StatusParts(0), (std::vector<int>{40, 100, 287}));
    EXPECT_EQ(StatusText(0, 0), "Demo     ");
    EXPECT_EQ(StatusText(0, 1), "50% ");
    EXPECT_EQ(StatusText(0, 2), " Zur Datenbank verbunden");
    // A part past the last one reads as empty text instead of failing.
    EXPECT_EQ(StatusText(0, 3), "");

    // -1 means no icon; an icon is set by image id.
    EXPECT_EQ(StatusIcon(0, 0), -1);
    ASSERT_TRUE(LoadImageXpm(115, kRedXpm));
    SetStatusIcon(0, 0, 115);
    EXPECT_EQ(StatusIcon(0, 0), 115);
    SetStatusText(0, 0, "Andere", Align::Left);
    EXPECT_EQ(StatusIcon(0, 0), 115);  // a text leaves the icon alone
    // An id with no loaded image clears the icon back to -1.
    SetStatusIcon(0, 0, 999);
    EXPECT_EQ(StatusIcon(0, 0), -1);
    // A window that is not open has no status parts.
    EXPECT_TRUE(StatusParts(1).empty());
}

TEST_F(ToolkitTest, MeasureTextGrowsWithTheText) {
    // The empty string measures 0 and trailing spaces add width, which the padded status text
    // depends on.
    EXPECT_EQ(MeasureText(""), 0);
    EXPECT_GT(MeasureText("Demo"), 0);
    EXPECT_GT(MeasureText("Demo     "), MeasureText("Demo"));
}

// ---------------------------------------------------------------- menus and shortcuts

TEST_F(ToolkitTest, MenuBarItemsCheckMarksAndChoices) {
    ASSERT_TRUE(OpenWindow(0, Options(305, 180, true, 3)));
    // AddMenu returns a menu handle; AddMenuItem takes that handle, the item id the Menu event
    // will carry, and the caption.
    const int program = AddMenu(0, "Programm");
    const int connection = AddMenu(0, "Verbindung");
    const int settings = AddMenu(0, "Einstellungen");
    AddMenuItem(program, 0, "Beenden");
    AddMenuItem(connection, 1, "Automatikmodus");
    AddMenuItem(settings, 4, "Fensterposition && Größen speichern");
    AddMenuSeparator(settings);
    AddMenuItem(settings, 5, "Minimiere als Traysymbol");
    EXPECT_EQ(MenuTitles(0), (std::vector<std::string>{"Programm", "Verbindung", "Einstellungen"}));
    // A doubled ampersand is stored as written, not collapsed when it is read back.
    EXPECT_EQ(MenuItemCaption(0, 4), "Fensterposition && Größen speichern");
    EXPECT_FALSE(IsMenuItemChecked(0, 1));
    // Check marks are set and read by window and item id, and changing them queues nothing.
    SetMenuItemChecked(0, 1, true);
    EXPECT_TRUE(IsMenuItemChecked(0, 1));
    SetMenuItemChecked(0, 1, false);
    EXPECT_FALSE(IsMenuItemChecked(0, 1));
    EXPECT_TRUE(TakeAll().empty());

    ShowSettled(0);
    // Choosing an item queues one Menu event whose id is the item id, here 0.
    SimulateMenuChoice(0, 0);
    const std::vector<Event> events = TakeAll();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, EventKind::Menu);
    EXPECT_EQ(events[0].window, 0);
    EXPECT_EQ(events[0].id, 0);

    // Choosing a check item only asks: its mark stays as the program set it.
    for (const bool checked : {false, true}) {
        SetMenuItemChecked(0, 1, checked);
        SimulateMenuChoice(0, 1);
        EXPECT_EQ(IsMenuItemChecked(0, 1), checked);
        const std::vector<Event> chosen = TakeAll();
        ASSERT_EQ(chosen.size(), 1u);
        EXPECT_EQ(chosen[0].id, 1);
    }
}

TEST_F(ToolkitTest, PopupMenuChoiceArrivesForTheWindowItWasShownFor) {
    ASSERT_TRUE(OpenWindow(0, Options(305, 180, true, 3)));
    ASSERT_TRUE(LoadImageXpm(117, kRedXpm));
    // A pop-up menu belongs to no window until it is shown; items can carry an image id as the
    // last argument.
    const int tray = CreatePopupMenu();
    AddMenuItem(tray, 104, "Hauptfenster", 117);
    AddMenuSeparator(tray);
    const int now = AddSubmenu(tray, "Sofort abfragen");
    AddMenuItem(now, 102, "Nr. 3: Bestellungen");
    // Entries come back in order: the item, then the separator with id -1, then the submenu entry
    // with id -2, its caption and the handle AddSubmenu returned.
    const std::vector<MenuEntry> entries = MenuEntries(tray);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].id, 104);
    EXPECT_EQ(entries[0].caption, "Hauptfenster");
    EXPECT_EQ(entries[0].image, 117);
    EXPECT_EQ(entries[1].id, -1);
    EXPECT_EQ(entries[2].id, -2);
    EXPECT_EQ(entries[2].caption, "Sofort abfragen");
    EXPECT_EQ(entries[2].submenu, now);
    ASSERT_EQ(MenuEntries(now).size(), 1u);

    ShowSettled(0);
    // The window is disabled, as while the message window is open: its pop-up still works.
    SetWindowEnabled(0, false);
    ShowPopupMenu(tray, 0);
    SimulateMenuChoice(0, 102);
    std::vector<Event> events = TakeAll();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, EventKind::Menu);
    EXPECT_EQ(events[0].window, 0);
    EXPECT_EQ(events[0].id, 102);

    // Freeing the pop-up frees its submenu too; both read as empty, and choosing an item of the
    // freed menu queues nothing.
    FreeMenu(tray);
    EXPECT_TRUE(MenuEntries(tray).empty());
    EXPECT_TRUE(MenuEntries(now).empty());
    SimulateMenuChoice(0, 104);
    EXPECT_TRUE(TakeAll().empty());
}

TEST_F(ToolkitTest, AltShortcutAmbiguousWithAMnemonicDeliversItsIdOncePerPress) {
    ASSERT_TRUE(OpenWindow(1, Options(440, 345)));
    ASSERT_TRUE(
        CreateControl(Control(ControlKind::Button, 8, {10, 315, 80, 25}, "&Speichern", 0, 1)));
    ASSERT_TRUE(CreateControl(Control(ControlKind::TextField, 20, {10, 10, 80, 20}, {}, 0, 1)));
    // Alt+S is both this shortcut and the mnemonic of the "&Speichern" button; the loop requires
    // exactly one Menu event with id 121 per press, so the button must not fire as well.
    AddShortcut(1, 'S', true, 121);
    // A shortcut without Alt on a function key reports its id the same way.
    AddShortcut(1, kKeyF1, false, 126);
    ShowSettled(1);
    SetFocus(20);
    for (int press = 0; press < 3; ++press) {
        SimulateKeyPress(20, 'S', true);
        const std::vector<Event> events = TakeAll();
        ASSERT_EQ(events.size(), 1u) << "press " << press;
        EXPECT_EQ(events[0].kind, EventKind::Menu);
        EXPECT_EQ(events[0].window, 1);
        EXPECT_EQ(events[0].id, 121);
    }
    SimulateKeyPress(20, kKeyF1);
    std::vector<Event> events = TakeAll();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, 126);

    // Shortcuts are removed by id; after that Alt+S queues no Menu event, and only Menu events are
    // counted because the button's mnemonic may now act.
    RemoveShortcut(1, 121);
    SimulateKeyPress(20, 'S', true);
    events = TakeAll();
    EXPECT_EQ(Count(events, EventKind::Menu, 1), 0);
}

// ---------------------------------------------------------------- keyboard and assistive tools

// A window with a menu bar of three menus and two fields, shown and active.
void OpenMenuWindow() {
    // ASSERT here ends only this helper on failure; the calling test goes on. The menu titles
    // carry mnemonics, one of them on the second letter.
    ASSERT_TRUE(OpenWindow(0, Options(305, 180, true, 3)));
    AddMenuItem(AddMenu(0, "&Programm"), 0, "Beenden");
    AddMenuItem(AddMenu(0, "&Verbindung"), 1, "Automatikmodus");
    AddMenuItem(AddMenu(0, "Ü&ber"), 7, "Über Quarnel");
    ASSERT_TRUE(CreateControl(Control(ControlKind::TextField, 1, {5, 5, 100, 20})));
    ShowSettled(0);
    SetFocus(1);
}

TEST_F(ToolkitTest, F10AndAltMnemonicsOpenTheMenusByKeyboard) {
    OpenMenuWindow();
    // Titles are read without the ampersands of their mnemonics.
    EXPECT_EQ(MenuTitles(0), (std::vector<std::string>{"Programm", "Verbindung", "Über"}));
    EXPECT_EQ(OpenMenuTitle(0), "");

    // F10 opens the first menu of the bar, and Return then chooses its first item, whose id is 0.
    SimulateKeyStroke(0, kKeyF10);
    EXPECT_EQ(OpenMenuTitle(0), "Programm");
    SimulateKeyStroke(0, kKeyReturn);  // its first item is lit
    EXPECT_EQ(OpenMenuTitle(0), "");
    EXPECT_EQ(Count(TakeAll(), EventKind::Menu, 0, 0), 1);
    // The offscreen platform leaves the closed pop-up active; a desktop gives
    // the window back.
    ActivateWindow(0);
    DrainEvents();

    // Each pair is a mnemonic letter and the title it must open; the third menu's mnemonic is not
    // its first letter.
    const std::pair<int, const char*> mnemonics[] = {
        {'P', "Programm"}, {'V', "Verbindung"}, {'B', "Über"}};
    for (const auto& [key, title] : mnemonics) {
        SetFocus(1);
        SimulateKeyStroke(0, key, kModifierAlt);
        EXPECT_EQ(OpenMenuTitle(0), title);
        // Two Escapes are sent before the test expects no menu open, with the text field refocused
        // at the start of each round.
        SimulateKeyStroke(0, kKeyEscape);
        SimulateKeyStroke(0, kKeyEscape);
        EXPECT_EQ(OpenMenuTitle(0), "");
    }
    // Without Alt the letter is typed.
    SetFocus(1);
    SimulateKeyStroke(0, 'P');
    EXPECT_EQ(OpenMenuTitle(0), "");
    EXPECT_EQ(ControlText(1), "p");
}

TEST_F(ToolkitTest, AltKeysOfAnOwnedWindowStayItsOwn) {
    OpenMenuWindow();
    AddMenuItem(AddMenu(0, "&Einstellungen"), 3, "Programmeinstellungen");
    WindowOptions owned = Options(300, 200);
    owned.owner = 0;
    ASSERT_TRUE(OpenWindow(1, owned));
    ASSERT_TRUE(CreateControl(Control(ControlKind::Button, 10, {5, 5, 80, 25}, "B&eenden", 0, 1)));
    ASSERT_TRUE(CreateControl(Control(ControlKind::TextField, 20, {5, 40, 80, 20}, {}, 0, 1)));
    // The owned window's Alt shortcuts share letters with the owner's menu mnemonics and with its
    // own button's mnemonic; each press must queue exactly one Menu event for window 1 with the
    // right id and open no menu of window 0.
    AddShortcut(1, 'E', true, 123);
    AddShortcut(1, 'P', true, 124);
    ShowSettled(1);
    SetFocus(20);
    for (int key : {'E', 'P'}) {
        SimulateKeyStroke(1, key, kModifierAlt);
        const std::vector<Event> events = TakeAll();
        EXPECT_EQ(Count(events, EventKind::Menu, 1), 1) << key;
        EXPECT_EQ(Count(events, EventKind::Menu, 1, key == 'E' ? 123 : 124), 1) << key;
        EXPECT_EQ(OpenMenuTitle(0), "") << key;
    }
    // F10 in the owned window must not open the owner's menu bar either.
    SimulateKeyStroke(1, kKeyF10);
    EXPECT_EQ(OpenMenuTitle(0), "");

    // With the owner active again, Alt+E opens the owner's own menu and queues nothing for window
    // 1.
    ActivateWindow(0);
    DrainEvents();
    SetFocus(1);
    SimulateKeyStroke(0, 'E', kModifierAlt);
    EXPECT_EQ(OpenMenuTitle(0), "Einstellungen");
    EXPECT_EQ(Count(TakeAll(), EventKind::Menu, 1), 0);
}

TEST_F(ToolkitTest, TabIsACharacterInMultiLineFieldsAndCtrlTabLeavesThem) {
    ASSERT_TRUE(OpenWindow(0, Options(400, 300)));
    ASSERT_TRUE(CreateControl(Control(ControlKind::TextField, 1, {5, 5, 100, 20})));
    ASSERT_TRUE(CreateControl(Control(ControlKind::RichTextField, 2, {5, 30, 200, 60})));
    ASSERT_TRUE(CreateControl(Control(ControlKind::MultiLineEdit, 3, {5, 100, 200, 60})));
    ASSERT_TRUE(CreateControl(Control(ControlKind::TextField, 4, {5, 170, 100, 20})));
    ShowSettled(0);
    SetFocus(1);
    // From the single-line field Tab moves focus to the rich-text field.
    SimulateKeyStroke(0, kKeyTab);
    EXPECT_EQ(FocusedControl(0), 2);
    // In each multi-line field Tab is typed as a tab character and focus stays; Ctrl+Tab leaves
    // for the next control without adding text.
    for (int field : {2, 3}) {
        SimulateKeyStroke(0, kKeyTab);
        EXPECT_EQ(FocusedControl(0), field);
        EXPECT_EQ(ControlText(field), "\t");
        SimulateKeyStroke(0, kKeyTab, kModifierCtrl);
        EXPECT_EQ(FocusedControl(0), field + 1);
        EXPECT_EQ(ControlText(field), "\t");
    }
    // Shift+Tab goes back from the last field to the multi-line edit; Ctrl+Shift+Tab leaves it
    // backwards, still without typing a tab.
    SimulateKeyStroke(0, kKeyTab, kModifierShift);
    EXPECT_EQ(FocusedControl(0), 3);
    SimulateKeyStroke(0, kKeyTab, kModifierCtrl | kModifierShift);
    EXPECT_EQ(FocusedControl(0), 2);
    EXPECT_EQ(ControlText(3), "\t");
}

TEST_F(ToolkitTest, MnemonicsAreUnderlinedOnlyWhileAltIsHeld) {
    OpenMenuWindow();
    EXPECT_FALSE(MnemonicsShown());
    // The key pressed here is Alt, passed as a raw code with the Alt flag set; underlines show
    // while it is down and go when it is released.
    SimulateKeyPress(1, 18, true);  // Alt goes down
    EXPECT_TRUE(MnemonicsShown());
    SimulateKeyRelease(1, 18);
    EXPECT_FALSE(MnemonicsShown());
    SimulateKeyPress(1, 18, true);
    SimulateKeyPress(1, 'X');  // a release missed elsewhere: the next plain key ends it
    EXPECT_FALSE(MnemonicsShown());
}

// Builds a window with title, menu, two image buttons, a splitter holding a rich-text field and a
// report list, and a status bar with texts and an icon, then reads the accessible tree top to
// bottom.
TEST_F(ToolkitTest, AssistiveToolsReadRolesAndNamesInScreenOrder) {
    ASSERT_TRUE(OpenWindow(0, Options(305, 180, true, 3)));
    SetWindowTitle(0, "Quarnel [manueller Modus]");
    AddMenuItem(AddMenu(0, "&Programm"), 0, "Beenden");
    // The third argument of LoadImageXpm is the name the image is read out by, as the status icon
    // node shows.
    ASSERT_TRUE(LoadImageXpm(114, kRedXpm, "Nicht verbunden"));
    ASSERT_TRUE(LoadImageXpm(115, kRedXpm, "Verbunden"));
    ControlOptions run = Control(ControlKind::ImageButton, 1, {10, 5, 27, 27});
    run.image = 115;
    ASSERT_TRUE(CreateControl(run));
    SetToolTip(1, "Führt die ausgewählte Abfrage sofort aus");
    ASSERT_TRUE(CreateControl(Control(ControlKind::ImageButton, 7, {40, 5, 27, 27})));
    // Control 7 has both an accessible name and a tool tip; the expected tree shows the accessible
    // name winning, while control 1, without one, is read by its tool tip.
    SetAccessibleName(7, "Abfrage stoppen");
    SetToolTip(7, "Stoppt eine laufende Abfrage");
    ASSERT_TRUE(CreateControl(Control(ControlKind::RichTextField, 5, {5, 40, 295, 50})));
    ASSERT_TRUE(CreateControl(Control(ControlKind::ReportList, 6, {5, 90, 295, 50})));
    SetAccessibleName(5, "Abfrage-Feld");
    SetAccessibleName(6, "Ergebnisliste");
    ASSERT_TRUE(CreateSplitter(111, 0, {5, 40, 295, 100}, 5, 6, 4, kAnchorAll));
    SetAccessibleName(111, "Trenner");
    SetStatusText(0, 0, "Demo", Align::Left);
    SetStatusText(0, 1, "50% ", Align::Right);
    SetStatusText(0, 2, " Zur Datenbank verbunden", Align::Left);
    SetStatusIcon(0, 0, 115);
    ShowSettled(0);

    std::vector<std::pair<std::string, std::string>> read;
    for (const AccessibleNode& node : AccessibleTree(0)) {
        // Filler and grip nodes are left out, so the comparison covers only the nodes that carry
        // meaning.
        if (node.role != "filler" && node.role != "grip") {
            read.emplace_back(node.role, node.name);
        }
    }
    // Screen order puts the menu bar first, the buttons left to right, the splitter before the two
    // controls it holds and the status bar last, where part 0's icon node follows part 0's label.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"frame", "Quarnel [manueller Modus]"},
        {"menu bar", ""},
        {"menu item", "Programm"},
        {"push button", "Führt die ausgewählte Abfrage sofort aus"},
        {"push button", "Abfrage stoppen"},
        {"split pane", "Trenner"},
        {"text", "Abfrage-Feld"},
        {"tree", "Ergebnisliste"},
        {"status bar", ""},
        {"label", "Demo"},
        {"image", "Verbunden"},
        {"label", "50% "},
        {"label", " Zur Datenbank verbunden"},
    };
    EXPECT_EQ(read, expected);

    // Changing the icon and the title must update the tree at once: the first node is the frame
    // with the new title, and exactly one image node carries the new image's name.
    SetStatusIcon(0, 0, 114);
    SetWindowTitle(0, "Quarnel [Automatikmodus]");
    const std::vector<AccessibleNode> tree = AccessibleTree(0);
    ASSERT_FALSE(tree.empty());
    EXPECT_EQ(tree[0].name, "Quarnel [Automatikmodus]");
    int lamps = 0;
    for (const AccessibleNode& node : tree) {
        if (node.role == "image") {
            EXPECT_EQ(node.name, "Nicht verbunden");
            ++lamps;
        }
    }
    EXPECT_EQ(lamps, 1);
    // Removing the status icon removes the image node entirely.
    SetStatusIcon(0, 0, -1);
    for (const AccessibleNode& node : AccessibleTree(0)) {
        EXPECT_NE(node.role, "image");
    }
    // A window id that is not open yields an empty tree.
    EXPECT_TRUE(AccessibleTree(3).empty());
}

// ---------------------------------------------------------------- report list

class ReportListTest : public ToolkitTest {
protected:
    // Every report-list test starts with window 2 holding list 60, anchored on all sides.
    void SetUp() override {
        ToolkitTest::SetUp();
        ASSERT_TRUE(OpenWindow(2, Options(765, 270)));
        ASSERT_TRUE(CreateControl(
            Control(ControlKind::ReportList, 60, {5, 35, 575, 185}, {}, kAnchorAll, 2)));
    }
};

TEST_F(ReportListTest, ColumnsTitlesAndWidths) {
    // A new list has no columns; a column may be given width 0.
    EXPECT_EQ(ListColumnCount(60), 0);
    SetListColumns(60, {{"", 0}});
    EXPECT_EQ(ListColumnCount(60), 1);
    EXPECT_EQ(ListColumnWidth(60, 0), 0);
    SetListColumns(60, {{"St.", 35}, {"Schlüssel", 120}, {"Name", 0}});
    EXPECT_EQ(ListColumnCount(60), 3);
    EXPECT_EQ(ListColumnTitle(60, 1), "Schlüssel");
    EXPECT_EQ(ListColumnWidth(60, 0), 35);
    EXPECT_EQ(ListColumnWidth(60, 1), 120);
    EXPECT_EQ(ListColumnWidth(60, 2), 0);
    SetListColumnWidth(60, 2, 77);
    EXPECT_EQ(ListColumnWidth(60, 2), 77);
    // Filling rows must not resize columns, whether the widths were set with the columns or
    // changed afterwards.
    SetListRows(60, {{"", "1", "a"}});
    EXPECT_EQ(ListColumnWidth(60, 1), 120);  // rows leave the widths alone
    EXPECT_EQ(ListColumnWidth(60, 2), 77);
}

TEST_F(ReportListTest, RowsCellsAndColours) {
    SetListColumns(60, {{"St.", 35}, {"Schlüssel", 80}});
    // The third row has only one cell; reading its second cell, or any cell of a row that does not
    // exist, gives an empty string.
    SetListRows(60, {{"G", "1"}, {"", "2"}, {"I"}});
    EXPECT_EQ(ListRowCount(60), 3);
    EXPECT_EQ(ListCell(60, 0, 1), "1");
    EXPECT_EQ(ListCell(60, 2, 1), "");  // a short row reads as empty cells
    EXPECT_EQ(ListCell(60, 9, 0), "");
    SetListCell(60, 2, 1, "3");
    EXPECT_EQ(ListCell(60, 2, 1), "3");

    // Row colours are integers with -1 meaning none; setting -1 removes the colour again.
    EXPECT_EQ(ListRowColor(60, 0), -1);
    SetListRowColor(60, 0, 0xEEEEEE);
    SetListRowColor(60, 1, 0xFFCCCC);
    EXPECT_EQ(ListRowColor(60, 0), 0xEEEEEE);
    EXPECT_EQ(ListRowColor(60, 1), 0xFFCCCC);
    SetListRowColor(60, 0, -1);
    EXPECT_EQ(ListRowColor(60, 0), -1);

    // Removing row 0 moves the later rows up by one, and row 1's colour moves with it to row 0.
    RemoveListRow(60, 0);
    EXPECT_EQ(ListRowCount(60), 2);
    EXPECT_EQ(ListCell(60, 0, 1), "2");
    EXPECT_EQ(ListRowColor(60, 0), 0xFFCCCC);  // the colour moves with its row
    // Clearing removes rows only; the columns stay.
    ClearList(60);
    EXPECT_EQ(ListRowCount(60), 0);
    EXPECT_EQ(ListColumnCount(60), 2);
}

TEST_F(ReportListTest, AppendedRowsAreVisibleAtOnceAndToTheView) {
    SetListColumns(60, {{"Nr", 50}, {"Text", 100}});
    ShowSettled(2);
    // Rows are appended one at a time with every other one coloured, and an event is taken every
    // 100 rows so the toolkit gets to run between appends.
    for (int i = 0; i < 250; ++i) {
        AppendListRow(60, {std::to_string(i), "Zeile"});
        SetListRowColor(60, i, i % 2 == 0 ? 0xEEEEEE : -1);
        if (i % 100 == 0) {
            TakeEvent();
        }
    }
    EXPECT_EQ(ListRowCount(60), 250);
    EXPECT_EQ(ListCell(60, 249, 0), "249");
    EXPECT_EQ(ListRowColor(60, 248), 0xEEEEEE);
    EXPECT_EQ(ListRowColor(60, 249), -1);
    // Selecting the last row needs the view to know it.
    SetControlState(60, 249);
    EXPECT_EQ(ControlState(60), 249);
    EXPECT_EQ(ControlText(60), "249");
    EXPECT_TRUE(TakeAll().empty());
}

TEST_F(ReportListTest, SelectionByProgramIsQuietAndByUserIsReported) {
    SetListColumns(60, {{"Nr", 50}, {"Text", 100}});
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 20; ++i) {
        rows.push_back({std::to_string(i), "x"});
    }
    SetListRows(60, rows);
    ShowSettled(2);
    // Nothing is selected at first (-1); program selection and deselection are quiet.
    EXPECT_EQ(ControlState(60), -1);
    SetControlState(60, 3);
    EXPECT_EQ(ControlState(60), 3);
    SetControlState(60, -1);
    EXPECT_EQ(ControlState(60), -1);
    EXPECT_TRUE(TakeAll().empty());

    // A double click on an unselected row reports exactly two events, the selection change and the
    // double click, and selects that row.
    SimulateDoubleClick(60, 5);
    const std::vector<Event> events = TakeAll();
    EXPECT_EQ(Count(events, EventKind::Gadget, 2, 60, kGadgetSelectionChange), 1);
    EXPECT_EQ(Count(events, EventKind::Gadget, 2, 60, kGadgetDoubleClick), 1);
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(ControlState(60), 5);

    // A double click on the row already selected changes no selection.
    SimulateDoubleClick(60, 5);
    const std::vector<Event> again = TakeAll();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].type, kGadgetDoubleClick);
}

TEST_F(ReportListTest, AutoSizeFitsTitleOrContentsAndShowsHiddenColumns) {
    // Column 0 is hidden with width 0, column 1 has a long title and column 2 a cell longer than
    // its title.
    SetListColumns(60, {{"", 0}, {"Ein sehr langer Spaltentitel", 20}, {"K", 20}});
    SetListRows(60, {{"", "a", "ein sehr langer Zelleninhalt, länger als der Titel"}});
    // Auto-sizing must show the hidden column and make each column at least as wide as the
    // measured title or cell text, whichever decides.
    AutoSizeListColumns(60);
    EXPECT_GT(ListColumnWidth(60, 0), 0);
    EXPECT_GE(ListColumnWidth(60, 1), MeasureText("Ein sehr langer Spaltentitel"));
    EXPECT_GE(ListColumnWidth(60, 2),
              MeasureText("ein sehr langer Zelleninhalt, länger als der Titel"));
}

// ---------------------------------------------------------------- sorted report list

class SortedListTest : public ReportListTest {
protected:
    // Installs a reader that tells the list how to compare cells: empty cells are Empty, cells
    // starting with a digit are Number, everything else keeps the default kind, which the comment
    // here names as text.
    void SetUp() override {
        ReportListTest::SetUp();
        // Digits lead a number, nothing is empty; the rest is text.
        SetListCellReader([](std::string_view cell) {
            CellSortValue value;
            if (cell.empty()) {
                value.kind = CellKind::Empty;
            } else if (cell.front() >= '0' && cell.front() <= '9') {
                value.kind = CellKind::Number;
                // std::stold reads the leading numeric part, and the leading-digit check above
                // ensures there is one.
                value.number = std::stold(std::string(cell));
            }
            return value;
        });
    }
    void TearDown() override {
        // The reader is cleared before the base teardown so no later list uses this fixture's
        // lambda.
        SetListCellReader(nullptr);
        ReportListTest::TearDown();
    }
    // A column as the list shows it, top to bottom.
    static std::vector<std::string> Shown(int column) {
        // Maps each display place to its row with ListRowAt and reads that row's cell, so the
        // result is the column in display order.
        std::vector<std::string> cells;
        for (int place = 0; place < ListRowCount(60); ++place) {
            cells.push_back(ListCell(60, ListRowAt(60, place), column));
        }
        return cells;
    }
    using Texts = std::vector<std::string>;
};

TEST_F(SortedListTest, ATitleClickSortsWhatTheListShowsWhileRowsKeepTheirNumbers) {
    SetListColumns(60, {{"Nr", 50}, {"Name", 100}});
    SetListSortable(60, true);
    SetListStripeColor(60, 0xEEEEEE);
    // Rows 1 and 4 both hold 9, row 2 is empty and row 3 holds "100", which sorts last only if
    // compared as a number; row 3 also gets its own colour.
    SetListRows(60, {{"10", "b"}, {"9", "a"}, {"", "d"}, {"100", "c"}, {"9", "e"}});
    SetListRowColor(60, 3, 0xFFCCCC);
    ShowSettled(2);
    SetControlState(60, 3);
    EXPECT_EQ(ListSortColumn(60), -1);

    // The first title click sorts ascending by column 0: the empty cell first, then 9, 9, 10, 100.
    SimulateColumnTitleClick(60, 0);
    EXPECT_EQ(ListSortColumn(60), 0);
    EXPECT_TRUE(ListSortAscending(60));
    EXPECT_EQ(Shown(0), (Texts{"", "9", "9", "10", "100"}));
    // Equal numbers stay in the order they were added.
    EXPECT_EQ(Shown(1), (Texts{"d", "a", "e", "b", "c"}));
    // Row numbers do not change with the sort: row 0 is still "b", the selected row is still 3
    // with text "100", and it now sits at place 4.
    EXPECT_EQ(ListCell(60, 0, 1), "b");
    EXPECT_EQ(ControlState(60), 3);
    EXPECT_EQ(ControlText(60), "100");
    EXPECT_EQ(ListRowPlace(60, 3), 4);
    // Stripes follow the places; a row's own colour goes with the row.
    EXPECT_EQ(ListRowColor(60, ListRowAt(60, 0)), 0xEEEEEE);
    EXPECT_EQ(ListRowColor(60, ListRowAt(60, 1)), -1);
    EXPECT_EQ(ListRowColor(60, ListRowAt(60, 2)), 0xEEEEEE);
    EXPECT_EQ(ListRowColor(60, 3), 0xFFCCCC);

    // A second click on the same title reverses to descending: 100, 10, 9, 9, empty, i.e. c, b, a,
    // e, d, where the two 9s still keep their added order a before e.
    SimulateColumnTitleClick(60, 0);
    EXPECT_FALSE(ListSortAscending(60));
    EXPECT_EQ(Shown(1), (Texts{"c", "b", "a", "e", "d"}));
    // A click on another title sorts that column ascending as text, and the selection stays on row
    // 3.
    SimulateColumnTitleClick(60, 1);
    EXPECT_EQ(ListSortColumn(60), 1);
    EXPECT_TRUE(ListSortAscending(60));
    EXPECT_EQ(Shown(1), (Texts{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(ControlText(60), "100");

    // Input on a place reaches the row shown there.
    DrainEvents();
    // Under the sort by name, place 0 shows row 1 ("9", "a"); double-clicking that place selects
    // row 1, so input goes to the row shown, not the row with the place's number.
    SimulateDoubleClick(60, ListRowAt(60, 0));
    EXPECT_EQ(ControlText(60), "9");
    EXPECT_EQ(ControlState(60), 1);
    TakeAll();
    // Place 3 shows "d", which is row 2, so the context-menu event must carry row 2.
    SimulateContextMenu(60, ListRowAt(60, 3));
    const std::vector<Event> events = TakeAll();
    ASSERT_EQ(Count(events, EventKind::Gadget, 2, 60, kGadgetContextMenu), 1);
    for (const Event& event : events) {
        if (event.type == kGadgetContextMenu) {
            EXPECT_EQ(event.row, 2);
        }
    }
    // Sorting by column -1 turns sorting off and shows rows in the order they were added.
    SortList(60, -1, true);
    EXPECT_EQ(Shown(1), (Texts{"b", "a", "d", "c", "e"}));
}

TEST_F(SortedListTest, ASortHoldsThroughARefillAndPlacesRowsAddedMeanwhile) {
    const std::vector<ListColumn> columns{{"Nr", 50}, {"Text", 100}};
    SetListColumns(60, columns);
    SetListSortable(60, true);
    ShowSettled(2);
    // The descending sort is set while the list is empty and must survive emptying the columns and
    // setting the same columns again.
    SortList(60, 0, false);
    // Emptied and filled again row by row, as a run does it.
    SetListColumns(60, {});
    SetListColumns(60, columns);
    constexpr int kRows = 3000;
    for (int i = 0; i < kRows; ++i) {
        // 7919 shares no factor with 3000, so i * 7919 % 3000 takes each value from 0 to 2999
        // once; for example i = 1 gives 1919. Shown descending, the column must therefore read
        // 2999 down to 0.
        AppendListRow(60, {std::to_string(i * 7919 % kRows), "x" + std::to_string(i)});
        if (i % 100 == 0) {
            TakeEvent();
        }
    }
    ASSERT_EQ(ListRowCount(60), kRows);
    EXPECT_EQ(ListSortColumn(60), 0);
    EXPECT_FALSE(ListSortAscending(60));
    Texts expected;
    for (int n = kRows - 1; n >= 0; --n) {
        expected.push_back(std::to_string(n));
    }
    EXPECT_EQ(Shown(0), expected);
    // Row 5 is still the sixth appended row, whatever place the sort gives it.
    EXPECT_EQ(ListCell(60, 5, 1), "x5");

    // Removing the row shown at place 0, which holds 2999, keeps the rest in sorted order.
    RemoveListRow(60, ListRowAt(60, 0));
    expected.erase(expected.begin());
    EXPECT_EQ(Shown(0), expected);

    // Other titles: another result, shown as it came.
    SetListColumns(60, {{"Nr", 50}, {"Anders", 100}});
    EXPECT_EQ(ListSortColumn(60), -1);
    EXPECT_EQ(ListRowAt(60, 5), 5);
    EXPECT_EQ(ListRowPlace(60, 7), 7);
}

// ---------------------------------------------------------------- drop-down lists

TEST_F(ToolkitTest, ComboBoxSelectionAndUserChoice) {
    ASSERT_TRUE(OpenWindow(0, Options(305, 180)));
    ASSERT_TRUE(CreateControl(Control(ControlKind::ComboBox, 2, {45, 8, 160, 225})));
    // The rectangle is 225 high, but the field itself stays far lower; the extra height is for the
    // opened list.
    EXPECT_LT(ControlGeometry(2).height, 60);  // the opened list is not part of the field
    AddItem(2, "001: Kunden");
    AddItem(2, "003: Bestellungen");
    EXPECT_EQ(ItemCount(2), 2);
    // Adding items selects nothing; state -1 until the program selects.
    EXPECT_EQ(ControlState(2), -1);  // adding selects nothing
    EXPECT_EQ(ItemText(2, 1), "003: Bestellungen");
    SetControlState(2, 0);
    EXPECT_EQ(ControlText(2), "001: Kunden");
    ShowSettled(0);
    SetFocus(2);
    DrainEvents();

    // Down is a user choice: one kGadgetChanged event and the selection moves from 0 to 1.
    SimulateKeyPress(2, 40);  // Down: the user picks the next entry
    const std::vector<Event> events = TakeAll();
    EXPECT_EQ(Count(events, EventKind::Gadget, 0, 2, kGadgetChanged), 1);
    EXPECT_EQ(ControlState(2), 1);
    // Clearing items resets the selection to -1 without an event.
    ClearItems(2);
    EXPECT_EQ(ItemCount(2), 0);
    EXPECT_EQ(ControlState(2), -1);
    EXPECT_TRUE(TakeAll().empty());

    AddItem(2, "001: Kunden");
    // The key pressed is F4 per the comment; the list opening must report focus at least once but
    // no change, since nothing was chosen.
    SimulateKeyPress(2, 115);  // F4 opens the list, which also takes the focus
    const std::vector<Event> opened = TakeAll();
    EXPECT_GE(Count(opened, EventKind::Gadget, 0, 2, kGadgetFocus), 1);
    EXPECT_EQ(Count(opened, EventKind::Gadget, 0, 2, kGadgetChanged), 0);
}

TEST_F(ToolkitTest, EditableComboBoxReportsTypingAndChoicesApart) {
    ASSERT_TRUE(OpenWindow(1, Options(440, 345)));
    ASSERT_TRUE(
        CreateControl(Control(ControlKind::EditableComboBox, 27, {268, 18, 135, 250}, {}, 0, 1)));
    AddItem(27, "Kunden");
    AddItem(27, "Bestellungen");
    SetControlState(27, 0);
    EXPECT_EQ(ControlText(27), "Kunden");
    ShowSettled(1);
    SetFocus(27);
    DrainEvents();

    // Typing into the editable field reports kGadgetTextEdited, not kGadgetChanged; the typed
    // letter is appended lower-case to the selected item's text.
    SimulateKeyPress(27, 'X');
    std::vector<Event> events = TakeAll();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, 27);
    EXPECT_EQ(events[0].type, kGadgetTextEdited);
    EXPECT_EQ(ControlText(27), "Kundenx");
    EXPECT_EQ(ItemCount(27), 2);  // typing adds no entry

    // The program renames the entry while the user types: the text stays.
    SetItemText(27, 0, "Kundenx");
    EXPECT_EQ(ItemText(27, 0), "Kundenx");
    SimulateKeyPress(27, 'Y');
    EXPECT_EQ(ControlText(27), "Kundenxy");
    TakeAll();

    // Down chooses the next item: one kGadgetChanged, no text edit, selection 1 and the field's
    // text replaced by that item.
    SimulateKeyPress(27, 40);  // Down: choose the next entry
    events = TakeAll();
    EXPECT_EQ(Count(events, EventKind::Gadget, 1, 27, kGadgetChanged), 1);
    EXPECT_EQ(Count(events, EventKind::Gadget, 1, 27, kGadgetTextEdited), 0);
    EXPECT_EQ(ControlState(27), 1);
    EXPECT_EQ(ControlText(27), "Bestellungen");
}

// ---------------------------------------------------------------- other controls

TEST_F(ToolkitTest, ButtonsCheckBoxesAndOptionGroups) {
    ASSERT_TRUE(OpenWindow(1, Options(440, 345)));
    ControlOptions copy = Control(ControlKind::OptionButton, 53, {208, 193, 200, 15},
                                  "Kopiere Schlüsselspalte ins Clipboard", 0, 1);
    // group_start begins a new option group: 53 and 54 form one group, and 70 starts another.
    copy.group_start = true;
    ASSERT_TRUE(CreateControl(copy));
    ASSERT_TRUE(CreateControl(
        Control(ControlKind::OptionButton, 54, {208, 213, 200, 15}, "Benutze Plugin", 0, 1)));
    ControlOptions other = Control(ControlKind::OptionButton, 70, {5, 5, 100, 15}, "Andere", 0, 1);
    other.group_start = true;
    ASSERT_TRUE(CreateControl(other));
    ASSERT_TRUE(CreateControl(
        Control(ControlKind::CheckBox, 64, {195, 230, 80, 15}, "Alles zeigen", 0, 1)));
    // Selecting by program is quiet; clicking 54 clears 53 but leaves 70 of the other group set.
    SetControlState(53, 1);
    SetControlState(70, 1);
    SimulateClick(54);
    EXPECT_EQ(ControlState(53), 0);
    EXPECT_EQ(ControlState(54), 1);
    EXPECT_EQ(ControlState(70), 1);  // another group
    SimulateClick(64);
    EXPECT_EQ(ControlState(64), 1);
    const std::vector<Event> events = TakeAll();
    EXPECT_EQ(Count(events, EventKind::Gadget, 1, 54, kGadgetChanged), 1);
    EXPECT_EQ(Count(events, EventKind::Gadget, 1, 64, kGadgetChanged), 1);
    // Only the two clicks are reported, so the implicit clearing of 53 raises no event of its own.
    EXPECT_EQ(events.size(), 2u);

    // A disabled check box ignores the click and queues nothing.
    SetControlEnabled(64, false);
    EXPECT_FALSE(IsControlEnabled(64));
    SimulateClick(64);
    EXPECT_TRUE(TakeAll().empty());
    EXPECT_EQ(ControlText(54), "Benutze Plugin");
}

TEST_F(ToolkitTest, ImageButtonAndToolTip) {
    // Images are loaded under ids of the program's choosing; id 1 here is independent of control
    // id 1.
    ASSERT_TRUE(LoadImageXpm(1, kRedXpm));
    EXPECT_TRUE(ImageLoaded(1));
    ASSERT_TRUE(OpenWindow(0, Options(305, 180)));
    ControlOptions run = Control(ControlKind::ImageButton, 1, {10, 5, 27, 27});
    run.image = 1;
    ASSERT_TRUE(CreateControl(run));
    SetToolTip(1, "Führt die ausgewählte Abfrage sofort aus");
    EXPECT_EQ(ToolTip(1), "Führt die ausgewählte Abfrage sofort aus");
    SimulateClick(1);
    EXPECT_EQ(Count(TakeAll(), EventKind::Gadget, 0, 1, kGadgetChanged), 1);
    // Freeing the image unloads it, and loading from a null XPM fails.
    FreeImage(1);
    EXPECT_FALSE(ImageLoaded(1));
    EXPECT_FALSE(LoadImageXpm(2, nullptr));
}

TEST_F(ToolkitTest, RichTextFieldSelectionComesBackWithLineFeeds) {
    ASSERT_TRUE(OpenWindow(0, Options(305, 180)));
    ASSERT_TRUE(CreateControl(Control(ControlKind::RichTextField, 5, {5, 40, 295, 50})));
    // A carriage return before a line feed is dropped on the way in, so the text reads back with
    // line feeds only.
    SetControlText(5, "select *\r\nfrom t\nwhere x = 1");
    EXPECT_EQ(ControlText(5), "select *\nfrom t\nwhere x = 1");
    EXPECT_EQ(SelectedText(5), "");
    // Selection offsets count in the line-feed text: 0 to 15 covers "select *" (8), the line feed
    // (1) and "from t" (6); an end of -1 runs to the end, and a start of -1 selects nothing.
    SetSelection(5, 0, 15);
    EXPECT_EQ(SelectedText(5), "select *\nfrom t");
    SetSelection(5, 9, -1);
    EXPECT_EQ(SelectedText(5), "from t\nwhere x = 1");
    SetSelection(5, -1, 0);
    EXPECT_EQ(SelectedText(5), "");
}

TEST_F(ToolkitTest, SplitterHoldsBothControlsWhichKeepTheirIds) {
    ASSERT_TRUE(OpenWindow(0, Options(305, 180)));
    ASSERT_TRUE(CreateControl(Control(ControlKind::RichTextField, 5, {5, 40, 295, 50})));
    ASSERT_TRUE(CreateControl(Control(ControlKind::ReportList, 6, {5, 90, 295, 50})));
    ASSERT_TRUE(CreateSplitter(111, 0, {5, 40, 295, 100}, 5, 6, 4, kAnchorAll));
    // Controls already held by a splitter cannot be given to a second splitter.
    EXPECT_FALSE(CreateSplitter(112, 0, {5, 40, 295, 100}, 5, 6, 4, kAnchorAll));
    const Rect splitter = ControlGeometry(111);
    EXPECT_EQ(splitter.x, 5);
    EXPECT_EQ(splitter.width, 295);
    const Rect top = ControlGeometry(5);
    const Rect bottom = ControlGeometry(6);
    // The splitter's height splits into top, the 4-pixel bar and bottom, with halves differing by
    // at most 1; for 100 that is 48 + 4 + 48.
    EXPECT_EQ(top.height + 4 + bottom.height, splitter.height);
    EXPECT_LE(std::abs(top.height - bottom.height), 1);
    EXPECT_EQ(bottom.y, top.y + top.height + 4);

    // The held controls keep their ids and work as before.
    SetControlText(5, "select 1");
    EXPECT_EQ(ControlText(5), "select 1");
    SetListColumns(6, {{"a", 20}});
    AppendListRow(6, {"1"});
    EXPECT_EQ(ListRowCount(6), 1);
    // The splitter is anchored on all sides, so growing the window by 100 widens it from 295 to
    // 395.
    SimulateResize(0, 405, 280);
    EXPECT_EQ(ControlGeometry(111).width, 395);
}

TEST_F(ToolkitTest, DatePickerKeepsDateValuesInRange) {
    ASSERT_TRUE(OpenWindow(4, Options(200, 100)));
    ASSERT_TRUE(CreateControl(Control(ControlKind::DatePicker, 80, {5, 5, 120, 20}, {}, 0, 4)));
    const std::int32_t day = 1710460800;  // 15.03.2024 00:00
    SetDateValue(80, day);
    EXPECT_EQ(DateValue(80), day);
    EXPECT_EQ(ControlText(80), "15.03.2024");
    // Values keep their time of day; thirteen hours past midnight reads back unchanged.
    SetDateValue(80, day + 3600 * 13);
    EXPECT_EQ(DateValue(80), day + 3600 * 13);  // the time of day is kept
    // The range runs from day to ten days later; values outside are held at its ends, and the
    // checks divide by 86400 so only the day is compared.
    SetDateRange(80, day, day + 86400 * 10);
    SetDateValue(80, day - 86400 * 30);
    EXPECT_EQ(DateValue(80) / 86400, day / 86400);
    SetDateValue(80, day + 86400 * 40);
    EXPECT_EQ(DateValue(80) / 86400, day / 86400 + 10);
    EXPECT_TRUE(TakeAll().empty());

    SetDateValue(80, day + 86400 * 3);
    ShowSettled(4);
    SetFocus(80);
    // Down is a user change that moves the date back one day, from day + 3 to day + 2, and is
    // reported once.
    SimulateKeyPress(80, 40);  // Down: the day before
    const std::vector<Event> events = TakeAll();
    EXPECT_EQ(Count(events, EventKind::Gadget, 4, 80, kGadgetChanged), 1);
    EXPECT_EQ(DateValue(80), day + 86400 * 2);
}

// ---------------------------------------------------------------- texts

TEST_F(ToolkitTest, TextsAreUtf8WithWindows1252ForStrayBytes) {
    ASSERT_TRUE(OpenWindow(0, Options(305, 180)));
    ASSERT_TRUE(CreateControl(Control(ControlKind::TextField, 1, {5, 5, 200, 20})));
    struct Case {
        std::string given;
        std::string shown;
    };
    // Each case pairs the bytes given with the bytes expected back; valid UTF-8 passes unchanged
    // and other bytes are read as Windows-1252.
    const std::vector<Case> cases = {
        {"\xC3\x84rger", "\xC3\x84rger"},                  // valid UTF-8 stays as it is
        {"\xE4rger", "\xC3\xA4rger"},                      // a lone E4 is ä
        {"Gr\xFC\xC3\x9F", "Gr\xC3\xBC\xC3\x9F"},          // mixed: ü from 1252, ß from UTF-8
        {"\x80 5", "\xE2\x82\xAC 5"},                      // 0x80 is the euro sign
        {"\xC3(", "\xC3\x83("},                            // a cut sequence falls back byte by byte
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},  // an encoded surrogate is no UTF-8
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},          // four-byte sequence
    };
    for (const Case& c : cases) {
        SetControlText(1, c.given);
        EXPECT_EQ(ControlText(1), c.shown);
    }
}

TEST_F(ToolkitTest, ClipboardRoundTrip) {
    // Text with a non-ASCII letter must come back from the clipboard byte for byte.
    SetClipboardText("Schlüssel 42");
    EXPECT_EQ(ClipboardText(), "Schlüssel 42");
}

// ---------------------------------------------------------------- dialogs and tray

TEST_F(ToolkitTest, DialogSeamRecordsRequestsAndReturnsScriptedAnswers) {
    std::vector<DialogRequest> requests;
    // The handler replaces real dialogs: it records each request, answers a date request with Ok
    // and one day after its first allowed date, and anything else with No.
    SetDialogHandler([&requests](const DialogRequest& request) {
        requests.push_back(request);
        if (request.date) {
            return DialogAnswer{Answer::Ok, request.date_first + 86400};
        }
        return DialogAnswer{Answer::No, 0};
    });
    EXPECT_EQ(ShowMessageBox(MessageIcon::Question, MessageButtons::YesNo, "Beenden?"), Answer::No);
    std::int32_t value = 5 * 86400;
    // The value 5 days lies between 1 and 10 days; the scripted answer is date_first + 86400 = 2
    // days, which AskDate writes back and reports as accepted.
    EXPECT_TRUE(AskDate(value, 86400, 10 * 86400));
    EXPECT_EQ(value, 2 * 86400);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].date);
    EXPECT_EQ(requests[0].icon, MessageIcon::Question);
    EXPECT_EQ(requests[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(requests[0].text, "Beenden?");
    EXPECT_TRUE(requests[1].date);
    EXPECT_EQ(requests[1].date_value, 5 * 86400);
    EXPECT_EQ(requests[1].date_first, 86400);
    EXPECT_EQ(requests[1].date_last, 10 * 86400);

    // A Cancel answer makes AskDate return false and leave the value as it was, ignoring the 99
    // that comes with the answer.
    SetDialogHandler([](const DialogRequest&) { return DialogAnswer{Answer::Cancel, 99}; });
    value = 7;
    EXPECT_FALSE(AskDate(value, 0, 100));
    EXPECT_EQ(value, 7);
}

TEST_F(ToolkitTest, TrayStateIsKeptWithOrWithoutANotificationArea) {
    EXPECT_FALSE(IsTrayIconShown());
    EXPECT_EQ(TrayIconImage(), -1);
    ASSERT_TRUE(LoadImageXpm(112, kRedXpm));
    ShowTrayIcon(112);
    EXPECT_TRUE(IsTrayIconShown());
    EXPECT_EQ(TrayIconImage(), 112);
    EXPECT_EQ(TrayToolTip(), "");
    SetTrayToolTip("Quarnel (Demo) - Rechte Maustaste für PopUp Menü");
    // The tray icon's image id is kept even though id 113 was never loaded, and the tool tip
    // survives changing the icon.
    ShowTrayIcon(113);
    EXPECT_EQ(TrayIconImage(), 113);
    EXPECT_EQ(TrayToolTip(), "Quarnel (Demo) - Rechte Maustaste für PopUp Menü");
    // Removing the icon also drops its tool tip, so showing it again starts with an empty one.
    RemoveTrayIcon();
    EXPECT_FALSE(IsTrayIconShown());
    ShowTrayIcon(112);
    EXPECT_EQ(TrayToolTip(), "");  // a new icon has no tool tip yet
}

TEST_F(ToolkitTest, ReleaseClosesEverythingAndInitStartsAfresh) {
    ASSERT_TRUE(OpenWindow(0, Options(305, 180, true, 3)));
    ASSERT_TRUE(CreateControl(Control(ControlKind::Button, 1, {5, 5, 50, 20}, "x")));
    ASSERT_TRUE(LoadImageXpm(5, kRedXpm));
    ASSERT_TRUE(LoadFont(1, "Courier", 10));
    SetControlFont(1, 1);
    const int popup = CreatePopupMenu();
    ShowTrayIcon(5);
    PostEvent({EventKind::Menu, 0, 1, 0, 0});
    // One release must close the window with its control, free the image, remove the tray icon,
    // empty the pop-up menu and drop the posted event.
    ReleaseToolkit();
    EXPECT_FALSE(IsWindowOpen(0));
    EXPECT_FALSE(ControlExists(1));
    EXPECT_FALSE(ImageLoaded(5));
    EXPECT_FALSE(IsTrayIconShown());
    EXPECT_TRUE(MenuEntries(popup).empty());
    EXPECT_EQ(TakeEvent().kind, EventKind::None);
    // After a release the toolkit must be ensured again before use; TearDown then releases a
    // second time.
    testing::EnsureToolkit();
    EXPECT_TRUE(OpenWindow(0, Options(305, 180)));
}

TEST_F(ToolkitTest, GrabWindowWritesAPicture) {
    ASSERT_TRUE(OpenWindow(3, Options(200, 100)));
    ASSERT_TRUE(CreateControl(Control(ControlKind::Label, 1, {5, 5, 150, 20}, "Über", 0, 3)));
    // The picture goes to the test temp directory under a fixed name.
    const std::string path = ::testing::TempDir() + "toolkit_grab.png";
    ASSERT_TRUE(GrabWindow(3, path));
    const std::string bytes = testing::ReadBytes(path);
    ASSERT_GT(bytes.size(), 8u);
    // Bytes 1 to 3 of a PNG file's signature are the letters "PNG".
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    // Grabbing a window id that is not open fails.
    EXPECT_FALSE(GrabWindow(4, path));
}

}  // namespace
}  // namespace quarnel::platform
