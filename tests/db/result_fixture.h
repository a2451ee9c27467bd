// A SQLite data source, the result file's path and a recorder of what a run
// reports, for the tests of the result file writer and reader. No window:
// the data layer reports, it does not show.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "core/app_state.h"
#include "db/database_connection.h"
#include "db/result_file.h"
#include "db/result_set.h"
#include "db/run_report.h"
#include "platform/os.h"
#include "platform/stream_file.h"
#include "support/program.h"
#include "support/workspace.h"

namespace quarnel::testing {

// Everything a run told its report, one line per call, and the answer to
// "should I stop?".
struct RunRecorder {
    std::vector<std::string> calls;
    std::function<bool(RunPhase)> stop = [](RunPhase) { return false; };

    static const char* Name(RunPhase phase) {
        return phase == RunPhase::Execute ? "execute" : phase == RunPhase::Write ? "write" : "read";
    }
    // The calls of one phase: whether the driver took long enough for the
    // execute phase to report is up to the machine.
    std::vector<std::string> Calls(RunPhase phase) const {
        const std::string name = Name(phase);
        std::vector<std::string> of_phase;
        for (const std::string& call : calls) {
            if (call.ends_with(" " + name) || call.find(" " + name + " ") != std::string::npos) {
                of_phase.push_back(call);
            }
        }
        return of_phase;
    }
    RunReport Report() {
        RunReport report;
        report.started = [this](RunPhase phase) {
            calls.push_back(std::string("started ") + Name(phase));
        };
        report.progress = [this](RunPhase phase, std::int64_t done, std::int64_t whole) {
            calls.push_back(std::string("progress ") + Name(phase) + " " + std::to_string(done) +
                            "/" + std::to_string(whole));
        };
        report.stop_requested = [this](RunPhase phase) { return stop(phase); };
        report.ended = [this](RunPhase phase) {
            calls.push_back(std::string("ended ") + Name(phase));
        };
        return report;
    }
};

class ResultFileFixture : public Workspace {
protected:
    void SetUp() override {
        Workspace::SetUp();
        ResetProgramState(400, 250);
        ProgramSettings& s = Settings();
        s.MaxNumRows = 10000;
        s.FeedbackFromRowxOn = 100;
        path = platform::PrivateTempDir() + ResultFileName();
        SetResultFilePath(path);
    }
    void TearDown() override {
        if (Connected()) {
            CloseDatabaseConnection();
        }
        Workspace::TearDown();
    }
    void Connect(const std::string& sql) {
        MakeSqliteSource("Ergebnisse", "test.db", sql);
        Settings().DBName = "Ergebnisse";
        ASSERT_TRUE(InitDatabaseEnvironment());
        ASSERT_TRUE(OpenDatabaseConnection());
    }
    std::string FileBytes() const { return ReadBytes(path); }
    // Paths at which no result file can be made: a missing folder, and a
    // link planted to "fremd.txt" (holding "fremde Daten"), which must not
    // be followed.
    std::vector<std::string> UnusablePaths() const {
        WriteBytes(dir / "fremd.txt", "fremde Daten");
        std::filesystem::create_symlink(dir / "fremd.txt", dir / "run" / "link.tmp");
        return {(dir / "fehlt" / "Quarnel-1.tmp").string(), (dir / "run" / "link.tmp").string()};
    }
    // The rows written, with the whole outcome in `written`.
    int Write(const std::string& sql, const RunLimit& limit = {}) {
        written = WriteResultFile(sql, path, recorder.Report(), limit);
        return written.rows;
    }
    // The rows read into `results`, or -1 when the file did not open.
    int Read() {
        std::optional<ResultSet> read = ReadResultFile(path, recorder.Report());
        if (!read) {
            return -1;
        }
        results = std::move(*read);
        return static_cast<int>(results.rows.size());
    }

    std::string path;
    RunRecorder recorder;
    WriteResult written;
    ResultSet results;
};

inline std::string Int32Bytes(std::int32_t value) {
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<char>((static_cast<std::uint32_t>(value) >> shift) & 0xFF));
    }
    return bytes;
}

// The result file of a header and text lines as they stand.
inline std::string ResultFileBytes(std::int32_t rows, std::int32_t columns,
                                   const std::vector<std::string>& lines) {
    std::string bytes = Int32Bytes(rows) + Int32Bytes(columns);
    for (const std::string& line : lines) {
        bytes += line + "\r\n";
    }
    return bytes;
}

// "INSERT INTO t VALUES (1, 'Wert 1'), ..." for rows 1 to n.
inline std::string NumberedRows(const std::string& table, int n) {
    std::string sql = "INSERT INTO " + table + " VALUES ";
    for (int k = 1; k <= n; ++k) {
        sql += (k > 1 ? ", (" : "(") + std::to_string(k) + ", 'Wert " + std::to_string(k) + "')";
    }
    return sql + ";";
}

}  // namespace quarnel::testing
