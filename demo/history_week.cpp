// A week of the demo shop's runs for the picture of the window "Verlauf":
// started in a demo workspace (scripts/demo-workspace), the program runs
// its two stored queries every ten minutes of a week on the program's own
// clock, set forward run by run, while orders come in and are delivered,
// stock falls and is refilled, and the orders table is away for a while
// now and then. Then it opens "Verlauf" and waits until it is closed.
// Usage: history_week (in the workspace; ODBCINI names its data source)
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/event_loop.h"
#include "app/startup.h"
#include "app/stored_query.h"
#include "core/app_state.h"
#include "db/database_connection.h"
#include "platform/os.h"
#include "platform/toolkit.h"
#include "records/property_store.h"
#include "ui/history_window.h"
#include "ui/message_window.h"

namespace {

using namespace quarnel;

constexpr std::int64_t kStart = 1796630400;  // 07.12.2026 08:00:00
constexpr int kSteps = 7 * 24 * 6;

void Exec(const std::string& sql) {
    if (!ExecuteQuery(sql)) {
        std::fprintf(stderr, "history_week: %s: %s\n", sql.c_str(), LastDatabaseError().c_str());
    }
    CloseQueryResult();
}

// The same week on every machine.
std::uint32_t g_seed = 20261207;
int Random(int below) {
    g_seed = g_seed * 1103515245u + 12345u;
    return static_cast<int>((g_seed >> 16) % static_cast<std::uint32_t>(below));
}

// What happens in the shop in the ten minutes before a run.
void Business(int step, int hour, bool away) {
    const bool open = hour >= 8 && hour < 18;
    if (open && !away && Random(3) == 0) {
        Exec("INSERT INTO Bestellungen (Kunde, Betrag, Datum, Status) VALUES ('Laufkunde', " +
             std::to_string(20 + Random(900)) + ", '2026-12-10', 'offen')");
    }
    if (open && !away && Random(4) == 0) {
        Exec(
            "UPDATE Bestellungen SET Status = 'geliefert' WHERE BestellNr = (SELECT "
            "MIN(BestellNr) FROM Bestellungen WHERE Status = 'offen' AND BestellNr > 1004)");
    }
    if (open) {
        Exec("UPDATE Artikel SET Bestand = MAX(Bestand - " + std::to_string(Random(30)) +
             ", 0) WHERE ArtikelNr = 'A-100'");
    }
    if (hour == 6 && step % 6 == 0) {
        Exec("UPDATE Artikel SET Bestand = Mindestbestand * 3 WHERE Bestand < Mindestbestand");
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Order 1003 and article B-301 are seen to: the user has hidden them.
    if (std::FILE* store = std::fopen(kPropertyStoreName, "wb")) {
        std::fputs("[1003]\r\nDeleted = 1\r\n[B-301]\r\nDeleted = 1\r\n", store);
        std::fclose(store);
    }
    platform::SetTestLocalTime(kStart);
    platform::LetTestTickRun();
    const StartOutcome outcome = StartProgram(argc, argv);
    if (outcome != StartOutcome::Run || !Connected()) {
        std::fprintf(stderr, "history_week: the program did not start connected\n");
        ShutdownProgram(outcome);
        return 1;
    }
    bool away = false;
    for (int step = 0; step < kSteps; ++step) {
        const std::int64_t now = kStart + step * 600;
        const int hour = static_cast<int>((now / 3600) % 24);
        Business(step, hour, away);
        // The orders table is rebuilt now and then; runs meanwhile fail.
        if (!away && Random(90) == 0) {
            Exec("ALTER TABLE Bestellungen RENAME TO Bestellungen_Umbau");
            away = true;
        } else if (away && Random(3) == 0) {
            Exec("ALTER TABLE Bestellungen_Umbau RENAME TO Bestellungen");
            away = false;
        }
        // The order queries first, so that the window opens on them.
        for (int slot = 1; slot >= 0; --slot) {
            platform::SetTestLocalTime(now + (1 - slot) * 300);
            // The message window a run opens pauses the automatic mode.
            SetAutomaticMode(1);
            SetDueQuery(slot);
            RunStoredQuery(slot, true);
            CloseMessageWindow();
        }
    }
    SetAutomaticMode(0);
    platform::SetTestLocalTime(kStart + kSteps * 600);
    OpenHistoryWindow();
    std::printf("history_week: Verlauf is open\n");
    std::fflush(stdout);
    while (platform::IsWindowOpen(platform::kHistoryWindow) && RunEventLoopPass()) {
    }
    ShutdownProgram(outcome);
    return 0;
}
