// The query pipeline against a throw-away PostgreSQL server that this
// program starts itself (psqlODBC): first a stored query that matches
// 3,000,000 rows under a row limit of 1000, beside the same run on a table
// of 1000 rows; then the pipeline on 100,000 rows of 5 text columns, as the
// SQLite benchmark runs it. Peak memory is taken after each part.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "bench_data.h"
#include "bench_support.h"
#include "config/settings.h"
#include "core/app_state.h"
#include "db/database_connection.h"
#include "db/result_file.h"
#include "db/result_set.h"
#include "pipeline_rounds.h"
#include "platform/os.h"
#include "platform/toolkit.h"
#include "ui/main_window.h"
#include "ui/result_list.h"
#include "ui/run_feedback.h"

namespace {

using namespace quarnel;
using namespace quarnel::bench;

// Every timed figure below is the quickest of this many rounds, so that other load on the machine
// weighs less.
constexpr int kRounds = 3;
// Although all 3,000,000 rows match, the limited run must hand back exactly kLimit rows; the check
// near the end fails the program otherwise.
constexpr int kBigRows = 3000000;
constexpr int kSmallRows = 1000;
constexpr int kLimit = 1000;
// The data source name written into odbc.ini by Server::Start and set as DBName in main; BareFetch
// also connects through it.
constexpr const char* kSource = "QuarnelServer";
constexpr const char* kPostgresRoot = "/usr/lib/postgresql";

// Returns std::system's status unchanged; callers treat 0 as success and anything else as failure.
int Shell(const std::string& command) {
    return std::system(command.c_str());
}

// The newest installed server's binaries, or empty.
std::string ServerBinaries() {
    // The error_code overload means a missing kPostgresRoot yields no entries instead of throwing,
    // so the result is then empty.
    std::error_code error;
    std::string best;
    int best_version = -1;
    for (const auto& entry : std::filesystem::directory_iterator(kPostgresRoot, error)) {
        // A folder named "16" gives 16; a name that is not a number gives 0, which still beats the
        // starting -1 if that folder has a pg_ctl. With folders 14 and 16 both holding bin/pg_ctl,
        // 16's bin folder wins.
        const int version = std::atoi(entry.path().filename().c_str());
        if (std::filesystem::exists(entry.path() / "bin" / "pg_ctl") && version > best_version) {
            best_version = version;
            best = (entry.path() / "bin").string();
        }
    }
    return best;
}

// The server refuses to run as root; root hands it to the postgres account.
std::string AsServerUser(const std::filesystem::path& dir, const std::string& command) {
    const std::string enter = "cd '" + dir.string() + "' && ";
    // Every command first changes into dir; only when running as root is it wrapped in runuser for
    // the postgres account.
    return geteuid() == 0 ? enter + "runuser -u postgres -- " + command : enter + command;
}

// A server on a private socket below `dir` (no TCP) and a data source on it.
struct Server {
    std::filesystem::path dir;
    std::string bin;
    // True only once both initdb and the start succeeded; the destructor stops the server only
    // then.
    bool running = false;

    bool Start() {
        bin = ServerBinaries();
        // As root, dir is handed to the postgres account so initdb can create the data folder
        // below it; a nonzero chown status fails Start.
        if (bin.empty() || (geteuid() == 0 && Shell("chown postgres: '" + dir.string() + "'"))) {
            return false;
        }
        const std::string data = (dir / "data").string();
        const std::string log = (dir / "server.log").string();
        // The && means the server is started only if initdb succeeded. -k puts the socket in dir,
        // an empty listen_addresses leaves TCP off, fsync is off, and -w waits until the server
        // accepts connections.
        running = Shell(AsServerUser(dir, bin +
                                              "/initdb --no-sync --encoding=UTF8 --locale=C "
                                              "--auth=trust -U quarnel -D '" +
                                              data + "' >/dev/null 2>&1")) == 0 &&
                  Shell(AsServerUser(dir, bin + "/pg_ctl -D '" + data + "' -o '-k " + dir.string() +
                                              " -p 5432 -c listen_addresses= -c fsync=off' -l '" +
                                              log + "' -w start >/dev/null 2>&1")) == 0;
        if (!running) {
            return false;
        }
        // A Servername beginning with "/" is taken by libpq as a socket folder, so the driver
        // reaches the socket made by -k above.
        const auto ini = dir / "odbc.ini";
        std::ofstream(ini) << "[" << kSource
                           << "]\nDriver = PostgreSQL ANSI\nServername = " << dir.string()
                           << "\nPort = 5432\nDatabase = postgres\nUsername = quarnel\n";
        // Must be set before InitDatabaseEnvironment in main so that the ODBC driver manager finds
        // this data source.
        setenv("ODBCINI", ini.c_str(), 1);
        return true;
    }
    // Runs at the end of main's inner block, after CloseDatabaseConnection; immediate mode skips a
    // clean shutdown, since the data is thrown away.
    ~Server() {
        if (running) {
            Shell(AsServerUser(dir, bin + "/pg_ctl -D '" + (dir / "data").string() +
                                        "' -m immediate -w stop >/dev/null 2>&1"));
        }
    }
};

// `rows` rows of five texts of about 20 bytes, as the SQLite table holds them.
std::string MakeTableSql(const char* table, int rows) {
    // lpad keeps every value the same width: x = 42 gives a = 'Schlüssel 000000042' and d = 'Ort
    // und Land 0000042'.
    return std::string("CREATE TABLE ") + table +
           " AS SELECT 'Schlüssel ' || lpad(x::text, 9, '0') AS a, "
           "'Name Nummer ' || lpad(x::text, 8, '0') AS b, "
           "'Straße ' || lpad((x * 7)::text, 11, '0') AS c, "
           "'Ort und Land ' || lpad((x % 977)::text, 7, '0') AS d, "
           "'Bemerkung ' || lpad((x * 13)::text, 10, '0') AS e "
           "FROM generate_series(1, " +
           std::to_string(rows) + ") AS g(x)";
}

// The quickest of kRounds runs of `sql` written and read back; the rows
// read of the last.
double TimeRun(const std::string& sql, int& rows) {
    // The time covers writing and reading back together; rows is overwritten each round, so the
    // last round's count is what is checked, and -1 means the read failed.
    double best = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = Clock::now();
        WriteRunResult(sql, RunWindow::Main);
        const std::optional<ResultSet> read = ReadRunResult(RunWindow::Main);
        best = std::min(best, SecondsSince(start));
        rows = read ? static_cast<int>(read->rows.size()) : -1;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (!StartToolkit("server_pipeline", argc, argv)) {
        return 1;
    }
    const auto dir = ScratchFolder("server");
    SetInitialSettings();
    ProgramSettings& settings = Settings();
    settings.FeedbackFromRowxOn = 100;
    settings.AutoColumnWidth = 1;
    settings.Main_X = 10;
    settings.Main_Y = 10;
    settings.Main_Width = 760;
    settings.Main_Height = 540;
    settings.DBName = kSource;
    // The result file lies in the scratch folder, so remove_all at the end deletes it along with
    // the server's data.
    SetResultFilePath((dir / ResultFileName()).string());
    CreateMainWindow();
    platform::ShowWindow(platform::kMainWindow, platform::ShowState::Normal);
    platform::DrainEvents();

    int status = 1;
    {
        // Scoped to this block so the server stops before the toolkit is released and the folder
        // removed.
        Server server;
        server.dir = dir;
        // Order matters: Start writes odbc.ini and sets ODBCINI, then the environment and
        // connection are opened, then the three tables are created; any failure leaves status 1.
        if (!server.Start() || !InitDatabaseEnvironment() || !OpenDatabaseConnection() ||
            !ExecOrTell("server_pipeline", MakeTableSql("big", kBigRows)) ||
            !ExecOrTell("server_pipeline", MakeTableSql("small", kSmallRows)) ||
            !ExecOrTell("server_pipeline", MakeTableSql("t", kTableRows))) {
            std::fprintf(stderr, "server_pipeline: no PostgreSQL server (%s)\n",
                         LastDatabaseError().c_str());
        } else {
            // The big run first, so that its peak is its own.
            settings.MaxNumRows = kLimit;
            int big_rows = 0, small_rows = 0;
            const double big_s = TimeRun("SELECT a, b, c, d, e FROM big", big_rows);
            // Taken right after the big run, before any other part can raise the peak.
            const double big_peak_mb = PeakMegabytes();
            const double small_s = TimeRun("SELECT a, b, c, d, e FROM small", small_rows);
            std::printf("%-28s %8.3f s  %5.2f x small (goal 3)\n", "limited run on 3,000,000",
                        big_s, big_s / small_s);
            std::printf("biglimit rows=%d limit=%d run_s=%.3f small_s=%.3f peak_mb=%.1f\n",
                        kBigRows, kLimit, big_s, small_s, big_peak_mb);

            // The limit is raised to the table's size so the whole table passes through the
            // pipeline.
            settings.MaxNumRows = kTableRows;
            double fetch_s = 1e9;
            // Starts at the expected count and keeps the minimum, so any short round shows in the
            // check.
            long fetched = kTableRows;
            for (int round = 0; round < kRounds; ++round) {
                const auto start = Clock::now();
                fetched = std::min(fetched, BareFetch(kSource, kTableQuery));
                fetch_s = std::min(fetch_s, SecondsSince(start));
            }
            // The bindings follow PipelineTimes' field order.
            const auto [write_s, read_s, fill_s, written, read, shown] =
                TimePipeline(kTableQuery, kRounds, kTableRows);
            std::printf("%-28s %8.3f s\n", "bare fetch", fetch_s);
            std::printf("%-28s %8.3f s  %5.2f x fetch\n", "WriteResultFile", write_s,
                        write_s / fetch_s);
            std::printf("%-28s %8.3f s  %5.2f x fetch\n", "ReadResultFile", read_s,
                        read_s / fetch_s);
            std::printf("%-28s %8.3f s  %5.2f x fetch\n", "FillResultList", fill_s,
                        fill_s / fetch_s);
            std::printf(
                "pipeline_pg rows=%d fetch_s=%.3f write_s=%.3f read_s=%.3f fill_s=%.3f "
                "peak_mb=%.1f\n",
                kTableRows, fetch_s, write_s, read_s, fill_s, PeakMegabytes());
            // status becomes 0 only when every count matches what was asked for.
            if (big_rows != kLimit || small_rows != kSmallRows || fetched != kTableRows ||
                written != kTableRows || read != kTableRows || shown != kTableRows) {
                std::fprintf(stderr,
                             "server_pipeline: rows big %d, small %d, fetched %ld, written %d, "
                             "read %d, shown %d\n",
                             big_rows, small_rows, fetched, written, read, shown);
            } else {
                status = 0;
            }
        }
        CloseDatabaseConnection();
    }
    platform::ReleaseToolkit();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return status;
}
