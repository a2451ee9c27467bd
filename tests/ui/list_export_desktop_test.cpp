// The result list's copies under real keyboard input, on a display of its
// own with a window manager: the keys a person presses reach the list and
// its menu, and what lands on the clipboard keeps formulas as text.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/event_loop.h"
#include "core/ids.h"
#include "platform/toolkit.h"
#include "support/desktop.h"
#include "support/program.h"

namespace quarnel::testing {
namespace {

namespace p = platform;

// Runs passes of the event loop until `done` holds or the deadline passed.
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
    if (!OnDesktop()) {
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
    ASSERT_TRUE(PassUntil([] { return p::IsWindowActive(p::kMainWindow); }));
    Type("F8");
    ASSERT_TRUE(PassUntil([] { return p::ListRowCount(kResultList) == 3; }));

    p::SetFocus(kResultList);
    // Down then Up selects the first row, as a person's keys do.
    Type("Down Up ctrl+c");
    EXPECT_TRUE(PassUntil([] { return p::ClipboardText() == "1\t'=1+1\n"; })) << p::ClipboardText();
    // The menu key opens the list's menu; its second item copies every row.
    Type("Menu");
    ASSERT_TRUE(PassUntil([] { return p::PopupMenuGeometry(ShownListMenu()).width > 0; }));
    Type("Down Down Return");
    EXPECT_TRUE(PassUntil([] {
        return p::ClipboardText() == "nr\twert\n1\t'=1+1\n2\t-5\n3\t'@SUMME(A1)\n";
    })) << p::ClipboardText();
}

}  // namespace
}  // namespace quarnel::testing
