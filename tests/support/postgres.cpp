// The PostgreSQL test server: a private socket directory and no TCP.
#include <cstdlib>

#include "support/server_kinds.h"
#include "support/workspace.h"

namespace quarnel::testing::postgres {

namespace {

// Holds one folder per installed server version, each with bin/initdb and bin/pg_ctl.
constexpr const char* kPostgresRoot = "/usr/lib/postgresql";
constexpr const char* kDriver = "PostgreSQL ANSI";
// Names the socket file; with no TCP listener no other server meets it.
constexpr int kPort = 5432;

// The newest installed server version's binaries, or empty.
std::string FindBinDir() {
    std::error_code error;
    std::string best;
    int best_version = -1;
    // With an error code, a missing root gives no entries instead of throwing, and so an empty
    // result.
    for (const auto& entry : std::filesystem::directory_iterator(kPostgresRoot, error)) {
        const auto bin = entry.path() / "bin";
        if (!std::filesystem::exists(bin / "initdb") || !std::filesystem::exists(bin / "pg_ctl")) {
            continue;
        }
        // The folder name read as a number: of 14 and 16, the 16 wins; a name with no leading
        // digits reads as 0.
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
    // Without root, the command runs as the current user from the same directory.
    const std::string enter = "cd '" + dir.string() + "' && ";
    if (!RunningAsRoot()) {
        return enter + command;
    }
    return enter + "runuser -u postgres -- " + command;
}

}  // namespace

// Returns the first missing piece as the reason, or an empty string when the server can be made.
std::string Missing() {
    if (FindBinDir().empty()) {
        return "no PostgreSQL server binaries below " + std::string(kPostgresRoot);
    }
    if (Shell("odbcinst -q -d -n '" + std::string(kDriver) + "' >/dev/null 2>&1") != 0) {
        return "ODBC driver '" + std::string(kDriver) + "' is not installed";
    }
    if (RunningAsRoot() && Shell("id -u postgres >/dev/null 2>&1") != 0) {
        return "running as root and there is no postgres account to run the server";
    }
    return "";
}

// Fills bin_dir and port and writes the password for initdb's --pwfile. As root, it hands the
// whole folder to postgres so the server can write there. initdb then creates a data folder with
// server.user as superuser, using that password under SCRAM, and Launch starts it.
bool Create(DatabaseServer& server) {
    server.bin_dir = FindBinDir();
    // Every server uses the same port: -k puts each socket in its own folder, so the port only
    // names the socket file.
    server.port = kPort;
    const auto& dir = server.dir;
    WriteBytes(dir / "password", server.password + "\n");
    if (RunningAsRoot() && Shell("chown -R postgres: '" + dir.string() + "'") != 0) {
        server.log = "cannot hand " + dir.string() + " to the postgres account";
        return false;
    }
    const std::string data = (dir / "data").string();
    // The shell writes the tools' output as root; the server writes its own log.
    const std::string tool_log = (dir / "tools.log").string();
    const std::string init = AsServerUser(
        dir, server.bin_dir +
                 "/initdb --no-sync --encoding=UTF8 --locale=C --auth=scram-sha-256 -U " +
                 server.user + " --pwfile='" + (dir / "password").string() + "' -D '" + data +
                 "' >'" + tool_log + "' 2>&1");
    if (Shell(init) != 0) {
        server.log = "initdb failed:\n" + ReadBytes(tool_log);
        return false;
    }
    return Launch(server);
}

// -k puts the socket in the server's folder, an empty listen_addresses turns TCP off, and
// fsync=off skips disk flushes. -w makes pg_ctl wait until the server accepts connections, so
// success means the server is ready.
bool Launch(DatabaseServer& server) {
    const auto& dir = server.dir;
    const std::string data = (dir / "data").string();
    const std::string tool_log = (dir / "tools.log").string();
    const std::string server_log = (dir / "server.log").string();
    const std::string options = "-k " + dir.string() + " -p " + std::to_string(kPort) +
                                " -c listen_addresses= -c fsync=off";
    const std::string start =
        AsServerUser(dir, server.bin_dir + "/pg_ctl -D '" + data + "' -o '" + options + "' -l '" +
                              server_log + "' -w start >'" + tool_log + "' 2>&1");
    if (Shell(start) != 0) {
        server.log = "pg_ctl start failed:\n" + ReadBytes(tool_log) + ReadBytes(server_log);
        return false;
    }
    server.running = true;
    return true;
}

// Immediate mode stops without a clean shutdown; -w waits for the end, and the outcome is not
// checked.
void Halt(DatabaseServer& server) {
    Shell(AsServerUser(server.dir, server.bin_dir + "/pg_ctl -D '" +
                                       (server.dir / "data").string() +
                                       "' -m immediate -w stop >/dev/null 2>&1"));
}

// Servername carries the socket folder: a host given as a path names a socket directory, and Port
// picks the socket file in it.
std::string Attributes(const DatabaseServer& server) {
    return "Driver = " + std::string(kDriver) + "\nServername = " + server.dir.string() +
           "\nPort = " + std::to_string(kPort) + "\nDatabase = postgres\n";
}

}  // namespace quarnel::testing::postgres
