// A first start in an empty folder under real input: the user picks a data
// source from the names the driver manager offers and saves, and the
// program connects to it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/event_loop.h"
#include "core/ids.h"
#include "db/database_connection.h"
#include "platform/toolkit.h"
#include "support/desktop.h"
#include "support/program.h"
#include "ui/settings_window.h"

namespace quarnel::testing {
namespace {

namespace p = platform;
using Texts = std::vector<std::string>;

void Keys(const std::string& command) {
    ASSERT_EQ(Shell("xdotool " + command), 0);
}

using FirstStartTest = ProgramTest;

TEST_F(FirstStartTest, PickedSourceIsSavedAndConnected) {
    if (!OnDesktop()) {
        RunOnDesktop();
        return;
    }
    // Beside the user's source of the fixture, one of the system's.
    ASSERT_EQ(Shell("sqlite3 lager.db 'CREATE TABLE bestand (nr INTEGER)'"), 0);
    std::filesystem::create_directory("system");
    WriteBytes("system/odbcinst.ini", "[SQLite3]\nDriver = libsqlite3odbc.so\n");
    WriteBytes("system/odbc.ini", "[Lagerbestand]\nDriver = SQLite3\nDatabase = " +
                                      (dir / "lager.db").string() + "\n");
    const EnvOverride system("ODBCSYSINI", (dir / "system").string());

    ASSERT_EQ(Start(), StartOutcome::Run);
    EXPECT_EQ(dialogs.Texts(), Texts{"Die Datei 'Quarnel.ini' wurde nicht gefunden!\r"
                                     "Bitte die Einstellungen vornehmen und speichern."});
    ASSERT_TRUE(SettingsWindowOpen());
    EXPECT_EQ(p::ControlCompletions(kSettingsDbName), (Texts{"QuarnelTest", "Lagerbestand"}));
    ASSERT_TRUE(PassUntil([] { return p::IsWindowExposed(p::kSettingsWindow); }));

    ASSERT_TRUE(ClickAt(p::ControlSpot(kSettingsDbName)));
    Keys("type --delay 50 gerb");
    ASSERT_TRUE(PassUntil([] { return p::ControlText(kSettingsDbName) == "gerb"; }))
        << p::ControlText(kSettingsDbName);
    // The one name that holds the typed part, picked from the offered list.
    Keys("key --delay 50 Down Return");
    ASSERT_TRUE(PassUntil([] { return p::ControlText(kSettingsDbName) == "Lagerbestand"; }))
        << p::ControlText(kSettingsDbName);

    ASSERT_TRUE(ClickAt(p::ControlSpot(kSettingsSaveButton)));
    ASSERT_TRUE(PassUntil([] { return !SettingsWindowOpen(); }));
    EXPECT_TRUE(Connected());
    EXPECT_EQ(p::StatusText(p::kMainWindow, 0), "Lagerbestand     ");
    EXPECT_EQ(p::StatusText(p::kMainWindow, 2), " Zur Datenbank verbunden");
    EXPECT_EQ(p::StatusIcon(p::kMainWindow, 0), kImageLampConnected);
    EXPECT_TRUE(p::IsMenuItemChecked(p::kMainWindow, kMenuConnection));
    // Connected to that database, not merely told so.
    EXPECT_TRUE(ExecuteQuery("SELECT nr FROM bestand"));
    CloseQueryResult();
    EXPECT_NE(ReadBytes("Quarnel.ini").find("DBName = Lagerbestand\r\n"), std::string::npos);
    EXPECT_EQ(dialogs.requests.size(), 1u);
}

}  // namespace
}  // namespace quarnel::testing
