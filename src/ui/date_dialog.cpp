/*
 * Runs a modal date picker owned by the message window. OpenDialog builds the window from the
 * control table, limits the picker to days up to LastPickableDay and sets the start date. PickDate
 * then polls events until AnswerOf gives an answer or the window is gone. The message window is
 * disabled meanwhile, and afterwards it is enabled again with focus on its property list. A hook
 * kept in a function-local static runs between showing and waiting.
 */
#include "ui/date_dialog.h"

#include <utility>

#include "core/ids.h"
#include "db/result_set.h"
#include "platform/toolkit.h"
#include "records/property_store.h"
#include "ui/control_table.h"

namespace quarnel {

namespace {

namespace p = platform;

constexpr int kClientWidth = 125;
constexpr int kClientHeight = 65;
constexpr int kWaitMs = 250;

struct DateDialogState {
    std::function<void()> shown_hook;
};

DateDialogState& Dialog() {
    static DateDialogState state;
    return state;
}

const ControlRow kControls[] = {
    {p::ControlKind::DatePicker,
     kDatePicker,
     {15, 10, 95, 20},
     p::kAnchorTopLeft,
     "",
     "Sichtbar bis"},
    {p::ControlKind::Button, kDateOkButton, {15, 40, 30, 20}, p::kAnchorTopLeft, "OK", nullptr},
    {p::ControlKind::Button,
     kDateClearButton,
     {80, 40, 30, 20},
     p::kAnchorTopLeft,
     "CLR",
     "CLR: ohne Begrenzung"},
};

// The picked day at 23:59:59; -1 when that lies beyond what a date value holds.
std::int32_t EndOfPickedDay() {
    const std::int64_t value = p::DateValue(kDatePicker);
    // Floors to the day's start even for negative values. For 90000, 90000 % 86400 = 3600 gives
    // day 86400 and end 172799. For -1, the remainder term is 86399, so day is -86400.
    const std::int64_t day = value - ((value % kSecondsPerDay) + kSecondsPerDay) % kSecondsPerDay;
    const std::int64_t end = day + kSecondsPerDay - 1;
    if (end < 0 || end > INT32_MAX) {
        return -1;
    }
    return static_cast<std::int32_t>(end);
}

void OpenDialog(int x, int y, const std::string& title, std::int32_t initialDate) {
    p::WindowOptions options;
    options.title = title;
    options.geometry = {x, y, kClientWidth, kClientHeight};
    options.sizable = false;
    options.minimize_box = false;
    options.maximize_box = false;
    options.owner = p::kMessageWindow;
    p::OpenWindow(p::kDateWindow, options);
    CreateControls(p::kDateWindow, kControls);
    // The range ends at LastPickableDay so that a picked day's 23:59:59 still fits in a 32-bit
    // date value.
    p::SetDateRange(kDatePicker, 0, LastPickableDay());
    p::SetDateValue(kDatePicker, initialDate);
    p::AddShortcut(p::kDateWindow, p::kKeyReturn, false, kMenuDateReturn);
    p::AddShortcut(p::kDateWindow, p::kKeyEscape, false, kMenuDateEscape);
    // Disabling the owner is what makes the dialog modal; PickDate enables it again after closing.
    p::SetWindowEnabled(p::kMessageWindow, false);
    p::ShowWindow(p::kDateWindow, p::ShowState::Normal);
    p::ActivateWindow(p::kDateWindow);
    p::SetFocus(kDatePicker);
}

// The answer an event of the dialog gives, or -1 while it stays open.
std::int32_t AnswerOf(const p::Event& event) {
    if (event.kind == p::EventKind::Close) {
        return 0;
    }
    if (event.kind == p::EventKind::Menu) {
        if (event.id == kMenuDateEscape) {
            return 0;
        }
        if (event.id == kMenuDateReturn) {
            return EndOfPickedDay();
        }
    }
    if (event.kind == p::EventKind::Gadget) {
        if (event.id == kDateOkButton) {
            return EndOfPickedDay();
        }
        if (event.id == kDateClearButton) {
            return UnlimitedVisibleTill;
        }
    }
    return -1;
}

}  // namespace

std::int32_t LastPickableDay() {
    return MakeDateValue(2038, 1, 18, 0, 0, 0);
}

std::int32_t PickDate(int x, int y, const std::string& title, std::int32_t initialDate) {
    OpenDialog(x, y, title, initialDate);
    if (Dialog().shown_hook) {
        Dialog().shown_hook();
    }
    std::int32_t result = -1;
    // An answer of -1, including an out-of-range pick from EndOfPickedDay, keeps the dialog
    // waiting. A window closed some other way ends the loop with -1.
    while (result < 0 && p::IsWindowOpen(p::kDateWindow)) {
        // The timeout lets the loop recheck IsWindowOpen even when no event arrives.
        const p::Event event = p::WaitEvent(kWaitMs);
        if (event.window == p::kDateWindow) {
            result = AnswerOf(event);
        }
    }
    p::CloseWindow(p::kDateWindow);
    p::SetWindowEnabled(p::kMessageWindow, true);
    p::SetFocus(kMessagePropertyList);
    // A loop that ended without an answer returns 0, as Escape does.
    return result < 0 ? 0 : result;
}

void SetDateDialogShownHook(std::function<void()> hook) {
    Dialog().shown_hook = std::move(hook);
}

}  // namespace quarnel
