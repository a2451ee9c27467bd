#include "support/postgres.h"

#include <cstdlib>

#include "support/workspace.h"

namespace quarnel::testing {

namespace {

bool RunningAsRoot() {
    return Shell("test \"$(id -u)\" -eq 0") == 0;
}

constexpr const char* kPostgresRoot = "/usr/lib/postgresql";
constexpr const char* kDriver = "PostgreSQL ANSI";
constexpr int kPort = 5432;

// The newest installed server version's binaries, or empty.
std::string FindBinDir() {
    std::error_code error;
    std::string best;
    int best_version = -1;
    for (const auto& entry : std::filesystem::directory_iterator(kPostgresRoot, error)) {
        const auto bin = entry.path() / "bin";
        if (!std::filesystem::exists(bin / "initdb") || !std::filesystem::exists(bin / "pg_ctl")) {
            continue;
        }
        const int version = std::atoi(entry.path().filename().c_str());
        if (version > best_version) {
            best_version = version;
            best = bin.string();
        }
    }
    return best;
}

// The server refuses to run as root, so root hands it to the postgres
// account, from a directory that account may enter.
std::string AsServerUser(const std::filesystem::path& dir, const std::string& command) {
    const std::string enter = "cd '" + dir.string() + "' && ";
    if (!RunningAsRoot()) {
        return enter + command;
    }
    return enter + "runuser -u postgres -- " + command;
}

}  // namespace

namespace {

bool Unavailable(std::string& reason, const std::string& why) {
    reason = why;
    const char* required = std::getenv("QUARNEL_REQUIRE_POSTGRES");
    if (required != nullptr && std::string(required) == "1") {
        ADD_FAILURE() << "PostgreSQL is required here: " << why;
    }
    return false;
}

}  // namespace

bool PostgresAvailable(std::string& reason) {
    if (FindBinDir().empty()) {
        return Unavailable(reason,
                           "no PostgreSQL server binaries below " + std::string(kPostgresRoot));
    }
    if (Shell("odbcinst -q -d -n '" + std::string(kDriver) + "' >/dev/null 2>&1") != 0) {
        return Unavailable(reason, "ODBC driver '" + std::string(kDriver) + "' is not installed");
    }
    if (RunningAsRoot() && Shell("id -u postgres >/dev/null 2>&1") != 0) {
        return Unavailable(reason,
                           "running as root and there is no postgres account to run the server");
    }
    return true;
}

bool PostgresServer::Start() {
    bin_dir_ = FindBinDir();
    std::string pattern = (std::filesystem::temp_directory_path() / "quarnel-pg-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        log = "cannot create a directory for the server";
        return false;
    }
    dir = pattern;
    WriteBytes(dir / "password", password + "\n");
    if (RunningAsRoot() && Shell("chown -R postgres: '" + dir.string() + "'") != 0) {
        log = "cannot hand " + dir.string() + " to the postgres account";
        return false;
    }
    const std::string data = (dir / "data").string();
    // The shell writes the tools' output as root; the server writes its own log.
    const std::string tool_log = (dir / "tools.log").string();
    const std::string init = AsServerUser(
        dir, bin_dir_ + "/initdb --no-sync --encoding=UTF8 --locale=C --auth=scram-sha-256 -U " +
                 user + " --pwfile='" + (dir / "password").string() + "' -D '" + data + "' >'" +
                 tool_log + "' 2>&1");
    if (Shell(init) != 0) {
        log = "initdb failed:\n" + ReadBytes(tool_log);
        return false;
    }
    return Launch();
}

bool PostgresServer::Launch() {
    const std::string data = (dir / "data").string();
    const std::string tool_log = (dir / "tools.log").string();
    const std::string server_log = (dir / "server.log").string();
    const std::string options = "-k " + dir.string() + " -p " + std::to_string(kPort) +
                                " -c listen_addresses= -c fsync=off";
    const std::string start =
        AsServerUser(dir, bin_dir_ + "/pg_ctl -D '" + data + "' -o '" + options + "' -l '" +
                              server_log + "' -w start >'" + tool_log + "' 2>&1");
    if (Shell(start) != 0) {
        log = "pg_ctl start failed:\n" + ReadBytes(tool_log) + ReadBytes(server_log);
        return false;
    }
    running_ = true;
    return true;
}

void PostgresServer::Stop() {
    if (running_) {
        Shell(AsServerUser(dir, bin_dir_ + "/pg_ctl -D '" + (dir / "data").string() +
                                    "' -m immediate -w stop >/dev/null 2>&1"));
        running_ = false;
    }
}

PostgresServer::~PostgresServer() {
    Stop();
    if (!dir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
}

bool PostgresServer::Resume() {
    return !running_ && Launch();
}

void PostgresServer::MakeSource(const std::string& dsn, const std::string& options) const {
    AddDataSource(dsn, "Driver = " + std::string(kDriver) + "\nServername = " + dir.string() +
                           "\nPort = " + std::to_string(kPort) + "\nDatabase = postgres\n" +
                           options);
}

}  // namespace quarnel::testing
