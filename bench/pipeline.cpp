// The query pipeline on 100,000 rows of 5 text columns (about 20 bytes a
// value) in SQLite: a bare ODBC fetch that keeps nothing, then the result
// file written, read back and shown in the main window's list (offscreen),
// the listed rows saved as CSV, and the process's peak memory.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
#include "platform/stream_file.h"
#include "platform/toolkit.h"
#include "ui/list_export.h"
#include "ui/main_window.h"
#include "ui/result_list.h"
#include "ui/run_feedback.h"

namespace {

using namespace quarnel;
using namespace quarnel::bench;

constexpr int kRows = kTableRows;
constexpr int kRounds = 3;
constexpr const char* kSource = "QuarnelPipeline";
constexpr const char* kQuery = kTableQuery;

void Report(const char* stage, double seconds, double fetch) {
    std::printf("%-28s %8.3f s  %5.2f x fetch\n", stage, seconds, seconds / fetch);
}

}  // namespace

int main(int argc, char** argv) {
    if (!StartToolkit("pipeline", argc, argv)) {
        return 1;
    }
    const auto dir = ScratchFolder("pipeline");
    SetInitialSettings();
    ProgramSettings& settings = Settings();
    settings.MaxNumRows = kRows;
    settings.FeedbackFromRowxOn = 100;
    settings.AutoColumnWidth = 1;
    settings.Main_X = 10;
    settings.Main_Y = 10;
    settings.Main_Width = 760;
    settings.Main_Height = 540;
    SetResultFilePath((dir / ResultFileName()).string());
    CreateMainWindow();
    platform::ShowWindow(platform::kMainWindow, platform::ShowState::Normal);
    platform::DrainEvents();

    int status = 1;
    if (MakeTable("pipeline", dir, kSource, dir / "pipeline.db")) {
        // Each stage runs three times and counts with its quickest run, so
        // that other work on the machine weighs less in the figures. The
        // bare fetches come first: the driver's copy of the rows must not
        // meet the pipeline's own in memory, which no run of the program does.
        double fetch_s = 1e9, export_s = 1e9;
        long fetched = BareFetch(kSource, kQuery);
        for (int round = 0; round < kRounds; ++round) {
            const auto start = Clock::now();
            fetched = std::min(fetched, BareFetch(kSource, kQuery));
            fetch_s = std::min(fetch_s, SecondsSince(start));
        }
        bool exported_ok = true;
        const PipelineTimes times = TimePipeline(kQuery, kRounds, kRows);
        const auto [write_s, read_s, fill_s, written, read, shown] = times;

        // The export's own text comes on top of the listed rows; the
        // pipeline's memory is taken before it.
        const double pipeline_peak_mb = PeakMegabytes();
        for (int round = 0; round < kRounds; ++round) {
            // "Als CSV speichern ..." with the file dialog answered.
            const std::string csv = (dir / "export.csv").string();
            platform::SetDialogHandler([&csv](const platform::DialogRequest&) {
                return platform::DialogAnswer{platform::Answer::Ok, 0, csv};
            });
            const auto start = Clock::now();
            const bool saved = SaveListAsCsv(kResultList);
            export_s = std::min(export_s, SecondsSince(start));
            platform::SetDialogHandler({});
            if (!saved) {
                exported_ok = false;
            }
        }

        std::printf("%-28s %8.3f s\n", "bare fetch", fetch_s);
        Report("WriteResultFile", write_s, fetch_s);
        Report("ReadResultFile", read_s, fetch_s);
        Report("FillResultList", fill_s, fetch_s);
        Report("SaveListAsCsv", export_s, fetch_s);
        if (fetched != kRows || written != kRows || read != kRows || shown != kRows ||
            !exported_ok) {
            std::fprintf(stderr, "pipeline: rows fetched %ld, written %d, read %d, shown %d\n",
                         fetched, written, read, shown);
        } else {
            status = 0;
        }
        std::printf("export rows=%d export_s=%.3f fetch_s=%.3f peak_mb=%.1f\n", shown, export_s,
                    fetch_s, PeakMegabytes());
        std::printf(
            "pipeline rows=%d fetch_s=%.3f write_s=%.3f read_s=%.3f fill_s=%.3f peak_mb=%.1f\n",
            kRows, fetch_s, write_s, read_s, fill_s, pipeline_peak_mb);
    }
    CloseDatabaseConnection();
    platform::ReleaseToolkit();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return status;
}
