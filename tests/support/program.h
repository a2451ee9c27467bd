// Starts the whole program in a workspace, as a user's start would.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/startup.h"
#include "db/result_set.h"
#include "support/server.h"
#include "support/workspace.h"

namespace quarnel::testing {

// The program's state as at a fresh start: a new application state and the
// initial settings, with the main window at (10, 10) in the given size. The
// window itself is not made.
void ResetProgramState(int main_width, int main_height);

// A settings file for the data source `dsn` with the given query slots
// active ("Selection<slot>" groups with a description "Abfrage <slot>").
std::string SettingsText(const std::string& dsn, const std::vector<int>& active_slots,
                         const std::string& extra_program_settings = "");

// The SQL texts of a query: key column, other columns, FROM and WHERE.
struct QueryTexts {
    std::string key;
    std::string others;
    std::string from;
    std::string where;
};
void SetQueryTexts(int slot, const std::string& key, const std::string& others,
                   const std::string& from, const std::string& where);
// Makes query `slot` active, due every minute, with its description,
// message text and SQL texts.
void SetActiveQuery(int slot, const std::string& description, const std::string& message,
                    const QueryTexts& texts);

class ProgramTest : public Workspace {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs start-up with the arguments (without the program name).
    StartOutcome Start(const std::vector<std::string>& args = {});
    void Stop();
    // Posts an event into the toolkit's queue and runs one pass of the loop.
    bool Pass(const platform::Event& event);
    bool MenuCommand(int id);

    bool running_ = false;
    StartOutcome outcome_ = StartOutcome::EndAtOnce;
};

// The kinds of data source that BackendTest::UseBackend makes.
constexpr const char* kSqlite = "Sqlite";
constexpr const char* kPostgres = "Postgres";
constexpr const char* kMariaDB = "MariaDB";

class BackendTest : public ProgramTest {
protected:
    // The initial settings on a data source `dsn` of the kind `backend`: on a
    // fresh PostgreSQL or MariaDB server (the test is skipped where none can
    // run), or on the SQLite database file `sqlite_file` with an empty table.
    void UseBackend(const std::string& backend, const std::string& dsn,
                    const std::string& sqlite_file);

    std::unique_ptr<DatabaseServer> server_;
};

// Event-loop passes until `done` holds, within Eventually's bound.
bool PassUntil(const std::function<bool()>& done);
// The message window's first row with this key; an empty row when none has it.
const ResultRow& MessageRowOfKey(const std::string& key);

}  // namespace quarnel::testing
