#include "app/scheduler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/event_loop.h"
#include "app/stored_query.h"
#include "config/settings.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "core/status_line.h"
#include "db/database_connection.h"
#include "platform/os.h"
#include "platform/toolkit.h"
#include "support/program.h"
#include "ui/connection_state.h"

namespace quarnel::testing {
namespace {

namespace p = platform;
using p::EventKind;

constexpr const char* kCannotSwitchOn =
    "Automatischer Modus kann nicht eingeschaltet werden, keine DB Verbindung!";
constexpr const char* kManualTitle = "Quarnel [manueller Modus]";

// The program on a SQLite source whose table "posten" holds two open items;
// slot 0 lists them, slot 1 finds nothing, each every minute.
class SchedulerTest : public BackendTest {
protected:
    void Prepare() {
        UseBackend(kSqlite, "Posten", "posten.db");
        ProgramSettings& s = Settings();
        s.MaxNumRows = 1000;
        s.AskBeforeQuit = 0;
        SetQuery(0, "Offene Posten", "erledigt = 0");
        SetQuery(1, "Nichts", "1 = 0");
        p::SetTestTick(1'000'000);
    }
    void Launch(const std::vector<std::string>& args = {}) {
        ASSERT_TRUE(SaveSettings());
        ASSERT_EQ(Start(args), StartOutcome::Run);
        ASSERT_TRUE(Connected());
        Exec("CREATE TABLE posten (id INTEGER, name VARCHAR(40), erledigt INTEGER)");
        Exec("INSERT INTO posten VALUES (1, 'Anna', 0), (2, 'Bernd', 0)");
        dialogs.requests.clear();
    }
    static void SetQuery(int slot, const std::string& description, const std::string& where) {
        SetActiveQuery(slot, description, "Neu:", {"id", "name", "posten", where});
    }
    static void Exec(const std::string& sql) {
        ASSERT_TRUE(ExecuteQuery(sql)) << LastDatabaseError();
        CloseQueryResult();
    }
    // One idle pass of the loop after `ms` milliseconds; the title after it.
    static std::string After(std::uint32_t ms) {
        p::AdvanceTestTick(ms);
        RunEventLoopPass(0);
        return Title();
    }
    static std::string Tick() { return After(1001); }
    static std::string Title() { return p::WindowTitle(p::kMainWindow); }
    static std::string Status() { return p::StatusText(p::kMainWindow, kStatusMessage); }
    static bool Checked() { return p::IsMenuItemChecked(p::kMainWindow, kMenuAutomatic); }
    static std::string Countdown(int seconds, int slot, const std::string& description) {
        return std::to_string(seconds) + " Sek. bis Abfrage Nr. " + std::to_string(slot + 1) +
               " (" + description + ") - Quarnel [Automatikmodus]";
    }
    static std::string Running(int slot, const std::string& description) {
        return "Abfrage Nr. " + std::to_string(slot + 1) + " (" + description +
               ") wird ausgeführt - Quarnel [Automatikmodus]";
    }
};

TEST_F(SchedulerTest, TheMenuItemSwitchesOnOnlyWithAConnectionAndOffAlways) {
    Prepare();
    Launch();
    EXPECT_EQ(Title(), kManualTitle);

    MenuCommand(kMenuAutomatic);
    EXPECT_TRUE(Checked());
    EXPECT_EQ(App().AutomaticMode, 1);
    EXPECT_EQ(Status(), " Automatischer Modus eingeschaltet");
    EXPECT_EQ(Title(), Countdown(60, 0, "Offene Posten"));  // the pass's own tick

    MenuCommand(kMenuAutomatic);
    EXPECT_FALSE(Checked());
    EXPECT_EQ(App().AutomaticMode, 0);
    EXPECT_EQ(Status(), " Automatischer Modus ausgeschaltet");
    EXPECT_EQ(Title(), kManualTitle);
    EXPECT_EQ(Tick(), kManualTitle);
    EXPECT_TRUE(dialogs.requests.empty());

    // On, then disconnected: no ticks, the title stands, switching off works.
    MenuCommand(kMenuAutomatic);
    ToggleConnection();
    ASSERT_FALSE(Connected());
    const std::string standing = Title();
    EXPECT_EQ(Tick(), standing);
    MenuCommand(kMenuAutomatic);
    EXPECT_FALSE(Checked());
    EXPECT_EQ(App().AutomaticMode, 0);
    EXPECT_TRUE(dialogs.requests.empty());

    // Off and disconnected: a warning, nothing else changes.
    MenuCommand(kMenuAutomatic);
    EXPECT_FALSE(Checked());
    EXPECT_EQ(App().AutomaticMode, 0);
    EXPECT_EQ(Status(), std::string(" ") + kCannotSwitchOn);
    ASSERT_EQ(dialogs.Texts(), (std::vector<std::string>{kCannotSwitchOn}));
    EXPECT_EQ(dialogs.requests[0].icon, p::MessageIcon::Warning);
    EXPECT_EQ(Title(), kManualTitle);
}

// The countdown, the due run into "Meldung", the pause while it is open and
// the countdowns going on where they stood once it closes.
TEST_F(SchedulerTest, ADueQueryOpensTheMessageWindowAndTheCountdownWaitsForIt) {
    Prepare();
    Settings().queries[1].Minutes = 2;
    Launch();
    MenuCommand(kMenuAutomatic);
    EXPECT_EQ(Title(), Countdown(60, 0, "Offene Posten"));
    EXPECT_EQ(After(999), Countdown(60, 0, "Offene Posten"));  // not yet a second
    EXPECT_EQ(After(2), Countdown(59, 0, "Offene Posten"));
    for (int seconds = 58; seconds >= 1; --seconds) {
        ASSERT_EQ(Tick(), Countdown(seconds, 0, "Offene Posten"));
    }
    EXPECT_FALSE(p::IsWindowOpen(p::kMessageWindow));

    EXPECT_EQ(Tick(), Running(0, "Offene Posten"));
    ASSERT_TRUE(p::IsWindowOpen(p::kMessageWindow));
    EXPECT_EQ(p::WindowTitle(p::kMessageWindow), "Meldung");
    EXPECT_EQ(App().AutomaticMode, 0);
    EXPECT_TRUE(Checked());
    const int waiting = Settings().queries[1].SecondsLeft;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Tick(), Running(0, "Offene Posten"));
    }
    EXPECT_EQ(Settings().queries[1].SecondsLeft, waiting);

    Pass({EventKind::Close, p::kMessageWindow, 0, 0, 0});
    EXPECT_FALSE(p::IsWindowOpen(p::kMessageWindow));
    EXPECT_EQ(App().AutomaticMode, 1);
    // The closing pass ticks: slot 1 had 120 - 61 seconds left; slot 0
    // starts again at 60.
    EXPECT_EQ(Title(), Countdown(59, 1, "Nichts"));
    EXPECT_EQ(Tick(), Countdown(58, 1, "Nichts"));
    EXPECT_EQ(Settings().queries[0].SecondsLeft, 58);
}

// Switching off while the message window pauses the mode keeps it off when
// the window closes; switching on meanwhile waits for the close.
TEST_F(SchedulerTest, TheMenuItemWhilePausedSetsOnlyTheCheckMark) {
    Prepare();
    Settings().ScanAtStart = 1;
    Launch();
    MenuCommand(kMenuAutomatic);
    ASSERT_TRUE(p::IsWindowOpen(p::kMessageWindow));

    MenuCommand(kMenuAutomatic);
    EXPECT_FALSE(Checked());
    EXPECT_EQ(Title(), kManualTitle);
    MenuCommand(kMenuAutomatic);
    EXPECT_TRUE(Checked());
    EXPECT_EQ(App().AutomaticMode, 0);
    MenuCommand(kMenuAutomatic);
    Pass({EventKind::Close, p::kMessageWindow, 0, 0, 0});
    EXPECT_EQ(App().AutomaticMode, 0);
    EXPECT_EQ(Tick(), kManualTitle);

    MenuCommand(kMenuAutomatic);
    EXPECT_EQ(App().AutomaticMode, 1);
}

// With the start scan every active query runs once, one per tick in slot
// order, and never again for switching the mode off and on.
TEST_F(SchedulerTest, TheStartScanRunsEachQueryOnceInSlotOrder) {
    Prepare();
    Settings().ScanAtStart = 1;
    Settings().queries[0].Wherestring = "1 = 0";
    Settings().queries[0].Description = "Leer";
    Launch();
    MenuCommand(kMenuAutomatic);
    EXPECT_EQ(Title(), Running(0, "Leer"));
    EXPECT_EQ(Tick(), Running(1, "Nichts"));
    EXPECT_EQ(LastRunQuery(), 1);
    EXPECT_EQ(Tick(), Countdown(59, 0, "Leer"));
    MenuCommand(kMenuAutomatic);
    MenuCommand(kMenuAutomatic);
    EXPECT_EQ(Title(), kManualTitle);  // until the next tick
    EXPECT_EQ(Tick(), Countdown(58, 0, "Leer"));
    EXPECT_EQ(LastRunQuery(), 1);
}

// An interval below 1 minute runs every minute and leaves the higher slots
// their turn.
TEST_F(SchedulerTest, AnIntervalBelowOneMinuteIsScheduledAsOneMinute) {
    Prepare();
    Settings().queries[0].Minutes = 0;
    Settings().queries[0].Wherestring = "1 = 0";
    Settings().queries[1].Minutes = -3;
    Launch();
    MenuCommand(kMenuAutomatic);
    // Both start a minute off; a tie goes to the lower slot, the other one
    // follows on the next tick, and neither runs more than once a minute.
    EXPECT_EQ(Title(), Countdown(60, 0, "Offene Posten"));
    std::vector<std::pair<int, int>> runs;
    for (int tick = 1; tick <= 130; ++tick) {
        const std::string title = Tick();
        for (int slot : {0, 1}) {
            if (title == Running(slot, slot == 0 ? "Offene Posten" : "Nichts")) {
                runs.push_back({tick, slot});
            }
        }
    }
    EXPECT_EQ(runs, (std::vector<std::pair<int, int>>{{60, 0}, {61, 1}, {121, 0}, {122, 1}}));

    ResetCountdowns();
    EXPECT_EQ(Settings().queries[0].SecondsLeft, 60);
    EXPECT_EQ(Settings().queries[1].SecondsLeft, 60);
}

TEST(SchedulerInterval, IsComputedWideAndClamped) {
    EXPECT_EQ(IntervalSeconds(0), 60);
    EXPECT_EQ(IntervalSeconds(-5), 60);
    EXPECT_EQ(IntervalSeconds(5), 300);
    EXPECT_EQ(IntervalSeconds(100'000'000), INT32_MAX);
}

// A clock that jumps either way, or wraps, brings one tick and no more.
TEST_F(SchedulerTest, AClockJumpNeitherFiresEveryQueryNorStopsTheCountdown) {
    Prepare();
    Launch();
    MenuCommand(kMenuAutomatic);
    EXPECT_EQ(Title(), Countdown(60, 0, "Offene Posten"));           // a tie: the lower slot
    EXPECT_EQ(After(3'600'000), Countdown(59, 0, "Offene Posten"));  // a suspend
    EXPECT_EQ(After(0), Countdown(59, 0, "Offene Posten"));
    p::SetTestTick(5'000);  // backward
    EXPECT_EQ(After(0), Countdown(58, 0, "Offene Posten"));
    EXPECT_EQ(After(500), Countdown(58, 0, "Offene Posten"));
    EXPECT_EQ(After(600), Countdown(57, 0, "Offene Posten"));
    p::SetTestTick(0xFFFFFF00u);
    EXPECT_EQ(After(0), Countdown(56, 0, "Offene Posten"));
    EXPECT_EQ(After(1001), Countdown(55, 0, "Offene Posten"));  // across the wrap
    EXPECT_FALSE(p::IsWindowOpen(p::kMessageWindow));
}

TEST_F(SchedulerTest, TheStartFlagSwitchesOnAfterTheConnect) {
    Prepare();
    Launch({"-a"});
    EXPECT_TRUE(Checked());
    EXPECT_EQ(App().AutomaticMode, 1);
    EXPECT_EQ(Tick(), Countdown(60, 0, "Offene Posten"));
}

TEST_F(SchedulerTest, TheStartFlagWithoutAConnectionWarns) {
    Prepare();
    Settings().DBName = "Fehlt";
    ASSERT_TRUE(SaveSettings());
    ASSERT_EQ(Start({"-A"}), StartOutcome::Run);
    ASSERT_FALSE(Connected());
    EXPECT_TRUE(dialogs.Saw(kCannotSwitchOn));
    EXPECT_EQ(Status(), std::string(" ") + kCannotSwitchOn);
    EXPECT_FALSE(Checked());
    EXPECT_EQ(App().AutomaticMode, 0);
    EXPECT_EQ(Tick(), kManualTitle);
}

}  // namespace
}  // namespace quarnel::testing
