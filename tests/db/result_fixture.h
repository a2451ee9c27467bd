// A main window, a SQLite data source and the result file's path, for the
// tests of the result file writer and reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/settings.h"
#include "core/app_state.h"
#include "db/database_connection.h"
#include "db/result_file.h"
#include "platform/os.h"
#include "platform/stream_file.h"
#include "platform/toolkit.h"
#include "support/program.h"
#include "support/workspace.h"
#include "ui/main_window.h"

namespace quarnel::testing {

class ResultFileFixture : public Workspace {
protected:
    void SetUp() override {
        Workspace::SetUp();
        EnsureToolkit();
        ResetProgramState(400, 250);
        ProgramSettings& s = Settings();
        s.MaxNumRows = 10000;
        s.FeedbackFromRowxOn = 100;
        CreateMainWindow();
        platform::ShowWindow(platform::kMainWindow, platform::ShowState::Normal);
        App().ResultFilePath = platform::PrivateTempDir() + ResultFileName();
        CancelRequested() = 0;
    }
    void TearDown() override {
        if (Connected()) {
            CloseDatabaseConnection();
        }
        platform::ReleaseToolkit();
        Workspace::TearDown();
    }
    void Connect(const std::string& sql) {
        MakeSqliteSource("Ergebnisse", "test.db", sql);
        Settings().DBName = "Ergebnisse";
        ASSERT_TRUE(InitDatabaseEnvironment());
        ASSERT_TRUE(OpenDatabaseConnection());
    }
    std::string FileBytes() const { return ReadBytes(App().ResultFilePath); }
    void PostStopClick() {
        platform::PostEvent(
            {platform::EventKind::Gadget, platform::kMainWindow, kStopButton, 0, 0});
    }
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
