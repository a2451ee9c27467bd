#include "ui/desktop_notification.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/event_loop.h"
#include "app/stored_query.h"
#include "config/settings.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "db/database_connection.h"
#include "platform/os.h"
#include "platform/toolkit.h"
#include "support/program.h"

namespace quarnel::testing {
namespace {

namespace p = platform;

constexpr const char* kRecord = "notify.txt";

// A private session bus and, on demand, the stand-in notification service
// on it; both end with the test.
class DesktopNotificationTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        MakeSqliteSource("Lager", "lager.db",
                         "CREATE TABLE lager (nr INTEGER, teil TEXT);"
                         "INSERT INTO lager VALUES (1, 'Schraube'), (2, 'Mutter');");
        WriteBytes("Quarnel.ini", SettingsText("Lager", {0}, "AskBeforeQuit = 0\r\n"));
        ASSERT_EQ(Start(), StartOutcome::Run);
        SetQueryTexts(0, "nr", "teil", "lager", "nr > 0");
        Settings().queries[0].Messagestring = "Teile & Lager\r\nbitte prüfen";
        ASSERT_TRUE(Connected());
    }
    void TearDown() override {
        for (const char* file : {"service.pid", "bus.pid"}) {
            const int pid = std::atoi(ReadBytes(file).c_str());
            if (pid > 0) {
                kill(pid, SIGTERM);
            }
        }
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ProgramTest::TearDown();
    }

    // False (the test is skipped) where no message bus can run.
    bool StartBus() {
        if (p::FindProgram({"dbus-daemon"}).empty()) {
            return false;
        }
        if (Shell("dbus-daemon --session --fork --print-address=3 --print-pid=4 "
                  "3>bus.address 4>bus.pid") != 0) {
            return false;
        }
        std::string address = ReadBytes("bus.address");
        address.erase(address.find_last_not_of('\n') + 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        return !address.empty();
    }
    static void StartService() {
        Shell(std::string(QUARNEL_NOTIFICATION_SERVICE) + " " + kRecord +
              " >service.log 2>&1 & echo $! >service.pid");
        ASSERT_TRUE(Eventually([] { return std::filesystem::exists(kRecord); }))
            << ReadBytes("service.log");
    }
    static std::vector<std::string> Recorded() {
        std::vector<std::string> lines;
        std::istringstream in(ReadBytes(kRecord));
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    // Runs passes of the loop until `done` holds.
    // Passes in which what must not happen would show. A busy machine can
    // only let a fault slip through here, never fail a sound program.
    static void Settle() {
        for (int pass = 0; pass < 100; ++pass) {
            RunEventLoopPass(20);
        }
    }
    static void AutomaticRun() {
        SetAutomaticMode(1);
        RunStoredQuery(0, true);
        ASSERT_TRUE(p::IsWindowOpen(p::kMessageWindow)) << p::StatusText(p::kMainWindow, 2);
    }
    static void MinimizeMain() {
        p::SimulateMinimize(p::kMainWindow);
        PassUntil([] { return p::IsWindowMinimized(p::kMainWindow); });
        ASSERT_TRUE(p::IsWindowMinimized(p::kMainWindow));
    }
};

TEST_F(DesktopNotificationTest, ServiceShowsTheMessageAndItsClickRaisesTheMessageWindow) {
    if (!StartBus()) {
        GTEST_SKIP() << "no message bus";
    }
    StartService();
    MinimizeMain();
    AutomaticRun();
    ASSERT_TRUE(p::IsWindowOpen(p::kMessageWindow));
    ASSERT_TRUE(PassUntil([] { return !Recorded().empty(); }));
    EXPECT_EQ(Recorded(), std::vector<std::string>{"Quarnel\tQuarnel\tTeile &amp; Lager\\nbitte "
                                                   "prüfen 2 angezeigt\tdefault,Anzeigen"});

    // Out of sight, then the click on the notification.
    p::SimulateMinimize(p::kMessageWindow);
    ASSERT_TRUE(PassUntil([] { return p::IsWindowMinimized(p::kMessageWindow); }));
    WriteBytes(std::string(kRecord) + ".click", "1");
    EXPECT_TRUE(PassUntil([] { return !p::IsWindowMinimized(p::kMessageWindow); }));
    EXPECT_TRUE(p::IsWindowVisible(p::kMessageWindow));
    EXPECT_TRUE(p::IsWindowActive(p::kMessageWindow));

    // A run into the window that is open already tells nothing new; a click
    // on a notification that is not ours does nothing.
    MenuCommand(kTrayQueryFirst);
    p::SimulateMinimize(p::kMessageWindow);
    ASSERT_TRUE(PassUntil([] { return p::IsWindowMinimized(p::kMessageWindow); }));
    WriteBytes(std::string(kRecord) + ".click", "7");
    ASSERT_TRUE(
        Eventually([] { return !std::filesystem::exists(std::string(kRecord) + ".click"); }));
    Settle();
    EXPECT_TRUE(p::IsWindowMinimized(p::kMessageWindow));
    EXPECT_EQ(Recorded().size(), 1u);
}

TEST_F(DesktopNotificationTest, OnlyAnOpeningWhileTheMainWindowIsAwayIsTold) {
    if (!StartBus()) {
        GTEST_SKIP() << "no message bus";
    }
    StartService();
    struct Case {
        int setting;
        bool minimized;
        bool told;
    };
    const Case cases[] = {{0, true, false}, {1, false, false}, {1, true, true}};
    std::vector<std::string> told;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        Settings().DesktopNotification = c.setting;
        Settings().queries[0].Messagestring = "Fall " + std::to_string(i + 1);
        if (c.minimized) {
            MinimizeMain();
        } else {
            p::ShowWindow(p::kMainWindow, p::ShowState::Normal);
        }
        AutomaticRun();
        ASSERT_TRUE(p::IsWindowOpen(p::kMessageWindow));
        if (c.told) {
            told.push_back("Quarnel\tQuarnel\tFall " + std::to_string(i + 1) +
                           " 2 angezeigt\tdefault,Anzeigen");
        }
        p::SimulateCloseBox(p::kMessageWindow);
        ASSERT_TRUE(PassUntil([] { return !p::IsWindowOpen(p::kMessageWindow); }));
    }
    // The notices go out in order over one connection: once the last one
    // is recorded, one told by mistake would have been recorded before it.
    EXPECT_TRUE(PassUntil([&] { return Recorded().size() >= told.size(); }));
    EXPECT_EQ(Recorded(), told);
    EXPECT_EQ(p::TrayBalloonText(), "");
}

// Without a service on the bus, or without any bus, the tray's balloon says it.
TEST_F(DesktopNotificationTest, WithoutAServiceTheTrayBalloonShowsIt) {
    const bool bus = StartBus();
    for (const bool with_bus : {true, false}) {
        if (with_bus && !bus) {
            continue;
        }
        if (!with_bus) {
            setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
        }
        const std::string text = with_bus ? "Ohne Dienst" : "Ohne Bus";
        Settings().queries[0].Messagestring = text;
        MinimizeMain();
        AutomaticRun();
        const std::string expected = "Quarnel\n" + text + " 2 angezeigt";
        EXPECT_TRUE(PassUntil([&] { return p::TrayBalloonText() == expected; }))
            << p::TrayBalloonText();
        p::SimulateCloseBox(p::kMessageWindow);
        ASSERT_TRUE(PassUntil([] { return !p::IsWindowOpen(p::kMessageWindow); }));
    }
}

// The first failed automatic run after a good one is told; the rest of the
// streak stays quiet, and a good run ends the streak.
TEST_F(DesktopNotificationTest, OnlyTheFirstFailedAutomaticRunOfAStreakIsTold) {
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    MinimizeMain();
    const auto run_on = [](const char* table) {
        Settings().queries[0].Fromstring = table;
        // Closing the message window puts the mode back to its menu's mark.
        SetAutomaticMode(1);
        RunStoredQuery(0, true);
    };
    const auto told = [](const char* table) {
        return "Quarnel\nAbfrage fehlgeschlagen: [SQLite]no such table: " + std::string(table) +
               " (1)";
    };
    run_on("fehlt1");
    EXPECT_TRUE(PassUntil([&] { return p::TrayBalloonText() == told("fehlt1"); }))
        << p::TrayBalloonText();
    run_on("fehlt2");
    PassUntil([&] { return p::TrayBalloonText() != told("fehlt1"); });
    EXPECT_EQ(p::TrayBalloonText(), told("fehlt1"));
    // The good run's own note (the opened window) replaces the balloon.
    run_on("lager");
    ASSERT_TRUE(p::IsWindowOpen(p::kMessageWindow));
    p::SimulateCloseBox(p::kMessageWindow);
    PassUntil([] { return !p::IsWindowOpen(p::kMessageWindow); });
    MinimizeMain();
    run_on("fehlt3");
    EXPECT_TRUE(PassUntil([&] { return p::TrayBalloonText() == told("fehlt3"); }))
        << p::TrayBalloonText();
    // Switched off, a failure is not told.
    Settings().DesktopNotification = 0;
    run_on("lager");
    p::SimulateCloseBox(p::kMessageWindow);
    PassUntil([] { return !p::IsWindowOpen(p::kMessageWindow); });
    MinimizeMain();
    run_on("fehlt4");
    PassUntil([&] { return p::TrayBalloonText() == told("fehlt4"); });
    EXPECT_NE(p::TrayBalloonText(), told("fehlt4"));
}

}  // namespace
}  // namespace quarnel::testing
