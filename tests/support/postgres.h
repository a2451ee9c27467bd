// A throw-away PostgreSQL server for one test: its own data directory and a
// private socket directory, password login, reached through psqlODBC.
#pragma once

#include <filesystem>
#include <string>

namespace quarnel::testing {

// False with the reason when this machine cannot run the server (no
// PostgreSQL binaries, no ODBC driver, no account to run it under). With
// QUARNEL_REQUIRE_POSTGRES=1 that also fails the calling test, so a run
// that must cover the server cannot pass by skipping it.
bool PostgresAvailable(std::string& reason);

struct PostgresServer {
    std::string user = "quarnel";
    std::string password = "Geheim-42";
    std::filesystem::path dir;  // data, socket and log live below it
    std::string log;            // what went wrong when Start failed

    PostgresServer() = default;
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;
    ~PostgresServer();

    bool Start();
    // Stops the server at once, as a crash or a shutdown would.
    void Stop();
    // Starts a stopped server again on its data, as after a restart.
    bool Resume();
    // Adds a data source `dsn` on this server to the workspace's odbc.ini,
    // with further driver options as "Key = Value" lines.
    void MakeSource(const std::string& dsn, const std::string& options = "") const;

private:
    bool Launch();
    std::string bin_dir_;
    bool running_ = false;
};

}  // namespace quarnel::testing
