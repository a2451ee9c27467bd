/*
 * Drives the whole program inside a test workspace. ProgramTest adds a SQLite source "QuarnelTest"
 * to each Workspace, then Start runs start-up with given arguments, Pass and MenuCommand feed
 * single events through one loop pass, and Stop shuts down and frees the instance lock, which
 * TearDown always does before the workspace goes. BackendTest points the settings at a SQLite file
 * or a fresh database server instead. The free helpers write straight into the global Settings()
 * object, so they must run after ResetProgramState or SetInitialSettings and before start-up reads
 * the settings.
 */
#include "support/program.h"

#include "app/event_loop.h"
#include "config/settings.h"
#include "core/app_state.h"
#include "platform/os.h"
#include "platform/toolkit.h"
#include "ui/message_window.h"

namespace quarnel::testing {

void ResetProgramState(int main_width, int main_height) {
    // The application state is reset before the initial settings, and the geometry is written
    // last, on top of whatever SetInitialSettings put there.
    ResetApplicationState();
    SetInitialSettings();
    ProgramSettings& s = Settings();
    s.Main_X = 10;
    s.Main_Y = 10;
    s.Main_Width = main_width;
    s.Main_Height = main_height;
}

void SetQueryTexts(int slot, const std::string& key, const std::string& others,
                   const std::string& from, const std::string& where) {
    // at() throws std::out_of_range for a slot past the end; a negative slot turns into a huge
    // size_t and throws the same way.
    QueryDefinition& query = Settings().queries.at(static_cast<std::size_t>(slot));
    query.Selectstring1 = key;
    query.Selectstring2 = others;
    query.Fromstring = from;
    query.Wherestring = where;
}

void SetActiveQuery(int slot, const std::string& description, const std::string& message,
                    const QueryTexts& texts) {
    QueryDefinition& query = Settings().queries.at(static_cast<std::size_t>(slot));
    query.Description = description;
    query.QueryActive = 1;
    query.Minutes = 1;
    query.Messagestring = message;
    // The SQL texts go through SetQueryTexts, which looks the slot up again, after the description
    // and message are set.
    SetQueryTexts(slot, texts.key, texts.others, texts.from, texts.where);
}

std::string SettingsText(const std::string& dsn, const std::vector<int>& active_slots,
                         const std::string& extra_program_settings) {
    // Every line ends in "\r\n" and DBUser is left empty; extra_program_settings is pasted in
    // verbatim, so each of its lines must carry its own "\r\n" and ends up before
    // SaveGUISettingsAtEnd.
    std::string text = "[Ini-Version]\r\nIni-Version = 2\r\n[Database]\r\nDBName = " + dsn +
                       "\r\nDBUser = \r\nMaxNumRows = 100\r\n[Programsettings]\r\n" +
                       extra_program_settings + "SaveGUISettingsAtEnd = 0\r\n";
    // For active_slots {2} this appends "[Selection2]\r\nDescription = Abfrage 2\r\nQueryActive =
    // 1\r\nMinutes = 1\r\n"; a slot listed twice gives two identical groups.
    for (int slot : active_slots) {
        text += "[Selection" + std::to_string(slot) + "]\r\nDescription = Abfrage " +
                std::to_string(slot) + "\r\nQueryActive = 1\r\nMinutes = 1\r\n";
    }
    return text;
}

void ProgramTest::SetUp() {
    Workspace::SetUp();
    MakeSqliteSource("QuarnelTest", "test.db", "CREATE TABLE t (k INTEGER, v TEXT);");
}

void ProgramTest::TearDown() {
    // The program is shut down before the workspace removes its directory and restores the current
    // directory.
    Stop();
    Workspace::TearDown();
}

StartOutcome ProgramTest::Start(const std::vector<std::string>& args) {
    // argv entries must be mutable char*, so the name is a static array and the const arguments
    // are copied into strings that live until StartProgram returns.
    static char program[] = "quarnel";
    std::vector<std::string> copies = args;
    std::vector<char*> argv{program};
    for (auto& arg : copies) {
        argv.push_back(arg.data());
    }
    // argv ends in a null pointer as main's does, and argc leaves it out: for {"-a"} argv holds
    // three entries and argc is 2.
    argv.push_back(nullptr);
    // Overwrite flag 0 keeps a platform already chosen in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    outcome_ = StartProgram(static_cast<int>(argv.size() - 1), argv.data());
    // Set whatever the outcome, so Stop runs ShutdownProgram even after StartOutcome::EndAtOnce.
    running_ = true;
    return outcome_;
}

void ProgramTest::Stop() {
    if (running_) {
        ShutdownProgram(outcome_);
        // The process would end here and the kernel free the lock.
        platform::ReleaseInstanceLock();
        running_ = false;
    }
}

bool ProgramTest::Pass(const platform::Event& event) {
    // Whatever the toolkit queued before (resizes, focus) would be taken first.
    platform::DrainEvents();
    platform::PostEvent(event);
    return RunEventLoopPass(0);
}

bool ProgramTest::MenuCommand(int id) {
    return Pass({platform::EventKind::Menu, platform::kMainWindow, id, 0, 0});
}

void BackendTest::UseBackend(const std::string& backend, const std::string& dsn,
                             const std::string& sqlite_file) {
    ProgramSettings& s = Settings();
    SetInitialSettings();
    if (backend == kPostgres || backend == kMariaDB) {
        const ServerKind kind = backend == kPostgres ? ServerKind::Postgres : ServerKind::MariaDB;
        std::string reason;
        if (!ServerAvailable(kind, reason)) {
            // GTEST_SKIP and the ASSERT_TRUE below only return from UseBackend; the calling test
            // goes on unless it checks for a skip or fatal failure.
            GTEST_SKIP() << reason;
        }
        // Held by the fixture, so the server's destructor stops it and deletes its directory when
        // the test object goes.
        server_ = std::make_unique<DatabaseServer>(kind);
        ASSERT_TRUE(server_->Start()) << server_->log;
        server_->MakeSource(dsn);
        s.DBUser = server_->user;
        s.DBPassword = server_->password;
    } else {
        // Any backend name other than the two server kinds takes the SQLite path, not only
        // kSqlite.
        MakeSqliteSource(dsn, sqlite_file, "CREATE TABLE leer (x INTEGER);");
    }
    s.DBName = dsn;
}

bool PassUntil(const std::function<bool()>& done) {
    return Eventually([&done] {
        // Each check first runs one loop pass with argument 20, then tests done; Eventually pauses
        // 10 ms between checks up to kPatience.
        RunEventLoopPass(20);
        return done();
    });
}

const ResultRow& MessageRowOfKey(const std::string& key) {
    for (const ResultRow& row : MessageRows()) {
        if (row.key == key) {
            return row;
        }
    }
    // A function-local static, so the returned reference outlives the call; every miss returns
    // this same default-constructed row.
    static const ResultRow none;
    return none;
}

}  // namespace quarnel::testing
