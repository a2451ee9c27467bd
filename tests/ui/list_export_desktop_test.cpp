// The result list's copies under real keyboard input, on a display of its
// own with a window manager: the keys a person presses reach the list and
// its menu, and what lands on the clipboard keeps formulas as text.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/event_loop.h"
#include "core/ids.h"
#include "platform/os.h"
#include "platform/toolkit.h"
#include "support/program.h"

namespace quarnel::testing {
namespace {

namespace fs = std::filesystem;
namespace p = platform;

constexpr const char* kChildVariable = "QUARNEL_EXPORT_DESKTOP_CHILD";

bool InChild() {
    return std::getenv(kChildVariable) != nullptr;
}

// Runs passes of the event loop until `done` holds, for at most ten seconds.
bool Until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        RunEventLoopPass(20);
    }
    return true;
}

// Xvfb with openbox on it, ended again when the test ends.
class Desktop {
public:
    // False with the reason when a program it needs is missing or fails.
    bool Start(std::string& reason) {
        for (const char* program : {"Xvfb", "openbox", "xprop", "xdotool"}) {
            if (p::FindProgram({program}).empty()) {
                reason = std::string(program) + " is needed for a desktop with a window manager";
                return false;
            }
        }
        // Another server started at the same moment may take the display
        // that Xvfb chose: then it is tried once more.
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (StartOnce(reason)) {
                return true;
            }
            Stop();
        }
        return false;
    }
    ~Desktop() { Stop(); }
    const std::string& display() const { return display_; }

private:
    bool StartOnce(std::string& reason) {
        fs::remove("display.txt");
        Shell(
            "Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>display.txt "
            ">xvfb.log 2>&1 & echo $! >xvfb.pid");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (ReadBytes("display.txt").empty() && std::chrono::steady_clock::now() < deadline) {
            p::SleepMs(20);
        }
        std::string number = ReadBytes("display.txt");
        number.erase(number.find_last_not_of("\n") + 1);
        if (number.empty()) {
            reason = "Xvfb did not start: " + ReadBytes("xvfb.log");
            return false;
        }
        display_ = ":" + number;
        Shell("DISPLAY=" + display_ + " openbox >openbox.log 2>&1 & echo $! >openbox.pid");
        // The window manager is there once it names its check window.
        while (Shell("DISPLAY=" + display_ +
                     " xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'") !=
               0) {
            if (std::chrono::steady_clock::now() > deadline) {
                reason = "openbox did not start: " + ReadBytes("openbox.log");
                return false;
            }
            p::SleepMs(20);
        }
        return true;
    }
    void Stop() {
        for (const char* file : {"openbox.pid", "xvfb.pid"}) {
            const int pid = std::atoi(ReadBytes(file).c_str());
            if (pid > 0) {
                kill(pid, SIGTERM);
            }
            fs::remove(file);
        }
    }

    std::string display_;
};

// Runs the calling test again in a child process on the desktop; the child
// does the checks.
void RunOnDesktop() {
    Desktop desktop;
    std::string reason;
    if (!desktop.Start(reason)) {
        const char* required = std::getenv("QUARNEL_REQUIRE_DESKTOP");
        if (required != nullptr && std::string(required) == "1") {
            FAIL() << reason;
        }
        GTEST_SKIP() << reason;
    }
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string(info->test_suite_name()) + "." + info->name();
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const int code =
        Shell(std::string(kChildVariable) + "=1 DISPLAY=" + desktop.display() +
              " DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent QT_QPA_PLATFORM=xcb '" +
              self.string() + "' --gtest_filter='" + filter + "' >child.log 2>&1");
    EXPECT_EQ(code, 0) << ReadBytes("child.log");
}

// Keys as typed on the keyboard, to whichever window has the focus.
void Type(const std::string& keys) {
    ASSERT_EQ(Shell("xdotool key --delay 20 " + keys), 0);
}

// The list's pop-up menu, the newest whose last item saves as CSV.
int ShownListMenu() {
    for (int handle = 1000; handle > 0; --handle) {
        const std::vector<p::MenuEntry> entries = p::MenuEntries(handle);
        if (!entries.empty() && entries.back().id == kMenuSaveCsv) {
            return handle;
        }
    }
    return -1;
}

using ListExportDesktopTest = ProgramTest;

TEST_F(ListExportDesktopTest, KeysCopyARowAndAllRowsWithFormulasKeptAsText) {
    if (!InChild()) {
        RunOnDesktop();
        return;
    }
    MakeSqliteSource("Formeln", "formeln.db",
                     "CREATE TABLE f (nr INTEGER, wert TEXT);"
                     "INSERT INTO f VALUES (1, '=1+1'), (2, '-5'), (3, '@SUMME(A1)');");
    WriteBytes("Quarnel.ini", SettingsText("Formeln", {}, "AskBeforeQuit = 0\r\n"));
    ASSERT_EQ(Start(), StartOutcome::Run);
    p::SetControlText(kQueryField, "SELECT nr, wert FROM f ORDER BY nr");
    p::ActivateWindow(p::kMainWindow);
    p::SetFocus(kQueryField);
    ASSERT_TRUE(Until([] { return p::IsWindowActive(p::kMainWindow); }));
    Type("F8");
    ASSERT_TRUE(Until([] { return p::ListRowCount(kResultList) == 3; }));

    p::SetFocus(kResultList);
    // Down then Up selects the first row, as a person's keys do.
    Type("Down Up ctrl+c");
    EXPECT_TRUE(Until([] { return p::ClipboardText() == "1\t'=1+1\n"; })) << p::ClipboardText();
    // The menu key opens the list's menu; its second item copies every row.
    Type("Menu");
    ASSERT_TRUE(Until([] { return p::PopupMenuGeometry(ShownListMenu()).width > 0; }));
    Type("Down Down Return");
    EXPECT_TRUE(Until([] {
        return p::ClipboardText() == "nr\twert\n1\t'=1+1\n2\t-5\n3\t'@SUMME(A1)\n";
    })) << p::ClipboardText();
}

}  // namespace
}  // namespace quarnel::testing
