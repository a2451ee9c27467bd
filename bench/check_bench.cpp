// "quarnel --check 1" on the pipeline's table of 100,000 rows with a store
// of 100,000 records, one for each row: the whole program run as a
// monitoring agent starts it, without a display. Its goal is twice the bare
// fetch plus the loading of the records' properties, both measured here on
// the same data.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_data.h"
#include "bench_support.h"
#include "config/settings.h"
#include "core/app_state.h"
#include "db/database_connection.h"
#include "db/result_set.h"
#include "records/property_store.h"
#include "records/visibility.h"

namespace {

using namespace quarnel;
using namespace quarnel::bench;

constexpr int kRounds = 3;
constexpr const char* kSource = "QuarnelCheck";
constexpr const char* kDescription = "Alle Zeilen";

// Record r stands for row r + 1 of the table.
std::string KeyOf(int record) {
    return TableRowTexts(record + 1).front();
}

std::vector<std::string> ValuesOf(int record) {
    std::vector<std::string> texts = TableRowTexts(record + 1);
    texts.erase(texts.begin());
    return texts;
}

// The result of the last run, as the reader hands it on.
ResultSet g_result;

// The query's rows as the reader leaves them.
void MakeResult() {
    ResultSet& results = g_result;
    results = ResultSet{};
    results.ColumnCount = static_cast<int>(kTableColumns.size());
    results.rows.reserve(kTableRows);
    for (int record = 0; record < kTableRows; ++record) {
        ResultRow row;
        row.key = KeyOf(record);
        row.values = ValuesOf(record);
        row.VisibleTill = UnlimitedVisibleTill;
        row.ComputedChecksum = ComputedChecksumOf(row.values);
        results.rows.push_back(std::move(row));
    }
}

bool WriteSettings() {
    ProgramSettings& settings = Settings();
    settings.MaxNumRows = kTableRows;
    QueryDefinition& query = settings.queries[0];
    query.Description = kDescription;
    query.QueryActive = 1;
    query.Selectstring1 = "a";
    query.Selectstring2 = "b, c, d, e";
    query.Fromstring = "t";
    query.Wherestring = "1 = 1";
    return static_cast<bool>(SaveSettings());
}

std::string FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

long LineCount(const std::string& path) {
    std::ifstream in(path);
    return std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n');
}

}  // namespace

int main(int /*argc*/, char** argv) {
    const std::string program =
        (std::filesystem::absolute(argv[0]).parent_path() / "quarnel").string();
    const auto dir = ScratchFolder("check");
    const auto home = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    SetInitialSettings();

    int status = 1;
    if (MakeTable("check", dir, kSource, dir / "check.db") && WriteSettings() &&
        WriteStore(kTableRows, KeyOf, ValuesOf)) {
        CloseDatabaseConnection();
        // Each figure counts with the quickest of three runs, so that other
        // work on the machine weighs less.
        double fetch_s = 1e9, load_s = 1e9, check_s = 1e9;
        long fetched = kTableRows;
        for (int round = 0; round < kRounds; ++round) {
            const auto start = Clock::now();
            fetched = std::min(fetched, BareFetch(kSource, kTableQuery));
            fetch_s = std::min(fetch_s, SecondsSince(start));
        }
        int count = -1;
        for (int round = 0; round < kRounds; ++round) {
            MakeResult();
            const auto start = Clock::now();
            g_result = LoadRecordProperties(std::move(g_result));
            count = DisplayCount(g_result.rows, App().ShowHiddenRecords != 0);
            load_s = std::min(load_s, SecondsSince(start));
        }
        const std::string command =
            "env -u DISPLAY -u WAYLAND_DISPLAY '" + program + "' --check 1 >check.out 2>check.err";
        bool ran = true;
        for (int round = 0; round < kRounds; ++round) {
            const auto start = Clock::now();
            const int code = std::system(command.c_str());
            check_s = std::min(check_s, SecondsSince(start));
            ran = ran && WIFEXITED(code) && WEXITSTATUS(code) == 1;
        }
        // The check judged the rows as the program does here.
        const std::string expected = "QUARNEL WARNING - " + std::string(kDescription) + ": " +
                                     std::to_string(count) + " angezeigt, " +
                                     std::to_string(kTableRows - count) +
                                     " versteckt | visible=" + std::to_string(count) +
                                     " hidden=" + std::to_string(kTableRows - count);
        const std::string summary = FirstLine("check.out");
        const long lines = LineCount("check.out");
        const double goal_s = 2 * (fetch_s + load_s);

        std::printf("%-28s %8.3f s\n", "bare fetch", fetch_s);
        std::printf("%-28s %8.3f s\n", "LoadRecordProperties", load_s);
        std::printf("%-28s %8.3f s  %5.2f x (fetch + load) (goal 2)\n", "quarnel --check 1",
                    check_s, check_s / (fetch_s + load_s));
        std::printf("display count %d, lines %ld\n", count, lines);
        if (!ran || fetched != kTableRows || summary != expected || lines != count + 1) {
            std::fprintf(stderr, "check: exit status 1 each time %d, fetched %ld, summary '%s'\n",
                         ran ? 1 : 0, fetched, summary.c_str());
            std::fprintf(stderr, "check: %s\n", FirstLine("check.err").c_str());
        } else {
            status = 0;
        }
        std::printf("check rows=%d check_s=%.3f fetch_s=%.3f load_s=%.3f goal_s=%.3f\n", kTableRows,
                    check_s, fetch_s, load_s, goal_s);
    }
    std::filesystem::current_path(home);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return status;
}
