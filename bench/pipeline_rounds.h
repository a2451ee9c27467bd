// The free-SQL path timed stage by stage: write the result file, read it
// back, fill the main window's list.
#pragma once

#include <algorithm>
#include <optional>

#include "bench_support.h"
#include "core/ids.h"
#include "db/result_set.h"
#include "platform/toolkit.h"
#include "ui/result_list.h"
#include "ui/run_feedback.h"

namespace quarnel::bench {

struct PipelineTimes {
    double write_s = 1e9;
    double read_s = 1e9;
    double fill_s = 1e9;
    // The fewest rows any round wrote, read and listed.
    int written = 0;
    int read = 0;
    int shown = 0;
};

// The quickest of `rounds` runs of `sql`, each stage on its own.
inline PipelineTimes TimePipeline(const char* sql, int rounds, int rows) {
    PipelineTimes times{1e9, 1e9, 1e9, rows, rows, rows};
    static const ResultSet kNothingRead;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        times.written = std::min(times.written, WriteRunResult(sql, RunWindow::Main).rows);
        times.write_s = std::min(times.write_s, SecondsSince(start));

        start = Clock::now();
        const std::optional<ResultSet> read = ReadRunResult(RunWindow::Main);
        times.read = std::min(times.read, read ? static_cast<int>(read->rows.size()) : -1);
        times.read_s = std::min(times.read_s, SecondsSince(start));

        start = Clock::now();
        FillResultList(read ? *read : kNothingRead);
        platform::DrainEvents();
        times.fill_s = std::min(times.fill_s, SecondsSince(start));
        times.shown = std::min(times.shown, platform::ListRowCount(kResultList));
    }
    return times;
}

}  // namespace quarnel::bench
