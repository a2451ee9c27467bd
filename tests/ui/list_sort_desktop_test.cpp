// A real click of the pointer on a column title of the result list, on a
// display of its own with a window manager, sorts what the list shows.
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
using Texts = std::vector<std::string>;

Texts ShownNames() {
    Texts names;
    for (int place = 0; place < p::ListRowCount(kResultList); ++place) {
        names.push_back(p::ListCell(kResultList, p::ListRowAt(kResultList, place), 2));
    }
    return names;
}

using ListSortDesktopTest = ProgramTest;

TEST_F(ListSortDesktopTest, ClicksOnAColumnTitleSortAndReverse) {
    if (!OnDesktop()) {
        RunOnDesktop();
        return;
    }
    MakeSqliteSource("Namen", "namen.db",
                     "CREATE TABLE n (nr INTEGER, name TEXT);"
                     "INSERT INTO n VALUES (1, 'Cora'), (2, 'Anna'), (3, 'Bert');");
    WriteBytes("Quarnel.ini", SettingsText("Namen", {}, "AskBeforeQuit = 0\r\n"));
    ASSERT_EQ(Start(), StartOutcome::Run);
    // Room for the list below the query field.
    p::SetWindowGeometry(p::kMainWindow, {10, 10, 600, 400});
    p::SetControlText(kQueryField, "SELECT nr, name FROM n ORDER BY nr");
    ASSERT_TRUE(Pass({p::EventKind::KeyRelease, p::kMainWindow, 0, 0, p::kKeyF8}));
    ASSERT_EQ(p::ListRowCount(kResultList), 3);
    ASSERT_TRUE(PassUntil([] { return p::ListColumnTitleSpot(kResultList, 2).window != 0; }));

    ASSERT_TRUE(ClickAt(p::ListColumnTitleSpot(kResultList, 2)));
    EXPECT_TRUE(PassUntil([] { return ShownNames() == Texts{"Anna", "Bert", "Cora"}; }));
    // A little aside, so that the two clicks are no double click.
    p::NativeSpot aside = p::ListColumnTitleSpot(kResultList, 2);
    aside.x -= 12;
    ASSERT_TRUE(ClickAt(aside));
    EXPECT_TRUE(PassUntil([] { return ShownNames() == Texts{"Cora", "Bert", "Anna"}; }));
}

}  // namespace
}  // namespace quarnel::testing
