// The small modal dialog in which a "visible till" date is picked.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace quarnel {

// Opens the dialog at the screen position x, y, owned by the message
// window, and waits for its answer: the picked day at 23:59:59 ("OK" or
// Return), UnlimitedVisibleTill ("CLR"), or 0 (Escape or the close box).
// Events of other windows are dropped meanwhile.
std::int32_t PickDate(int x, int y, const std::string& title, std::int32_t initialDate);
// The last whole day whose 23:59:59 a date value still holds: the latest
// day the dialog offers.
std::int32_t LastPickableDay();

// Runs once the dialog is shown, before it waits: tests act on it there
// as a user would. An empty function removes it.
void SetDateDialogShownHook(std::function<void()> hook);

}  // namespace quarnel
