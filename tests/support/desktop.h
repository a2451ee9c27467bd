// A display of its own under a window manager, where a test drives the
// program's real windows with real pointer input.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/toolkit.h"

namespace quarnel::testing {

// Xvfb on a free display with the window manager openbox on it; what it
// started ends with it.
class Desktop {
public:
    Desktop() = default;
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;
    ~Desktop();

    // Returns once the window manager has taken the display; false with the
    // reason when a tool is missing or does not come up.
    bool Start(std::string& reason);
    // A notification area: the tray host trayer in a panel at the top right.
    bool AddTrayHost(std::string& reason);
    // ":<number>"
    const std::string& display() const { return display_; }

private:
    pid_t Spawn(const std::vector<std::string>& args, const std::string& log, int display_fd);

    std::string display_;
    std::vector<pid_t> children_;  // ended last to first
};

// Runs the calling test again in a child process on a desktop of its own
// (with a notification area when `tray_host`), where the program's windows
// are real windows of that display; the child does the checks, and its
// failures fail the test. Where no desktop can be made the test is skipped,
// or fails under QUARNEL_REQUIRE_DESKTOP=1.
void RunOnDesktop(bool tray_host = false);
// Whether this process is such a child.
bool OnDesktop();

// A real click of the left button, by the pointer driver xdotool, at a spot
// of a window on the desktop; false when the spot is not on the screen.
bool ClickAt(const platform::NativeSpot& spot);
// The pointer moved there without a click, as a user rests it on a spot.
bool PointAt(const platform::NativeSpot& spot);
// A key typed on the real keyboard (an xdotool key name: "Escape", "Down")
// into the window that has the focus.
bool TypeKey(const std::string& key);

}  // namespace quarnel::testing
