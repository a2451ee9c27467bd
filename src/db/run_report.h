// How a run tells whoever shows it how far it got, and learns that it
// should stop. The data layer calls these at fixed points and decides
// nothing about windows; every member may be left empty.
#pragma once

#include <cstdint>
#include <functional>

namespace quarnel {

// Execute: the driver runs the statement; Write: rows go into the result
// file; Read: the result file is read back.
enum class RunPhase { Execute, Write, Read };

struct RunReport {
    // The phase begins to report: Execute at the first wait for the driver,
    // Write at its first progress point, Read when it reaches the row from
    // which progress is shown.
    std::function<void(RunPhase)> started;
    // Rows written so far (whole 0), or rows read of the announced whole.
    std::function<void(RunPhase, std::int64_t done, std::int64_t whole)> progress;
    // Asked at every wait for the driver, at every progress point and, while
    // reading, at every row; true ends the phase as stopped.
    std::function<bool(RunPhase)> stop_requested;
    // The phase is over (Execute only when it started).
    std::function<void(RunPhase)> ended;
};

inline void ReportStarted(const RunReport& report, RunPhase phase) {
    if (report.started) {
        report.started(phase);
    }
}
inline void ReportProgress(const RunReport& report, RunPhase phase, std::int64_t done,
                           std::int64_t whole) {
    if (report.progress) {
        report.progress(phase, done, whole);
    }
}
inline bool StopRequested(const RunReport& report, RunPhase phase) {
    return report.stop_requested && report.stop_requested(phase);
}
inline void ReportEnded(const RunReport& report, RunPhase phase) {
    if (report.ended) {
        report.ended(phase);
    }
}

}  // namespace quarnel
