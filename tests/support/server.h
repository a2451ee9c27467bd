// Throw-away database servers for one test each: a private directory with
// the data, the socket and the logs, a login with a password, and the kind's
// ODBC driver to reach it.
#pragma once

#include <filesystem>
#include <string>

namespace quarnel::testing {

enum class ServerKind { Postgres, MariaDB };

// False with the reason when this machine cannot run a server of `kind`
// (no server binaries, no ODBC driver, no account to run it under). With
// QUARNEL_REQUIRE_POSTGRES=1 or QUARNEL_REQUIRE_MARIADB=1 that also fails
// the calling test, so a run that must cover the server cannot pass by
// skipping it.
bool ServerAvailable(ServerKind kind, std::string& reason);

struct DatabaseServer {
    explicit DatabaseServer(ServerKind server_kind) : kind(server_kind) {}
    DatabaseServer(const DatabaseServer&) = delete;
    DatabaseServer& operator=(const DatabaseServer&) = delete;
    ~DatabaseServer();

    ServerKind kind;
    std::string user = "quarnel";
    std::string password = "Geheim-42";
    std::filesystem::path dir;  // data, socket and logs live below it
    int port = 0;               // MariaDB's TCP port on 127.0.0.1
    std::string log;            // what went wrong when Start failed
    // Where a failed connect says it tried to reach the server.
    std::string Address() const;

    bool Start();
    // Stops the server at once, as a crash or a power cut would.
    void Stop();
    // Starts a stopped server again on its data, as after a restart.
    bool Resume();
    // Adds a data source `dsn` on this server to the workspace's odbc.ini,
    // with further driver options as "Key = Value" lines.
    void MakeSource(const std::string& dsn, const std::string& options = "") const;

    // Kept by the kind's own code.
    std::string bin_dir;
    int pid = 0;
    bool running = false;
};

}  // namespace quarnel::testing
