/*
 * Holds the steps that both kinds of throw-away database server share and hands the rest to the
 * postgres or mariadb functions according to kind. Start makes a private temporary directory and
 * then the kind's Create; Stop halts a running server, Resume launches a stopped one on the same
 * data, and the destructor stops the server and deletes the directory. The running flag, pid and
 * bin_dir are kept by the kind's own functions.
 */
#include "support/server.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/server_kinds.h"
#include "support/workspace.h"

namespace quarnel::testing {

bool RunningAsRoot() {
    // Exit code 0 only when `id -u` prints 0, the root user's id.
    return Shell("test \"$(id -u)\" -eq 0") == 0;
}

namespace {

const char* RequireVariable(ServerKind kind) {
    return kind == ServerKind::Postgres ? "QUARNEL_REQUIRE_POSTGRES" : "QUARNEL_REQUIRE_MARIADB";
}

const char* KindName(ServerKind kind) {
    return kind == ServerKind::Postgres ? "PostgreSQL" : "MariaDB";
}

}  // namespace

bool ServerAvailable(ServerKind kind, std::string& reason) {
    // An empty reason from the kind's Missing means the server can run here.
    reason = kind == ServerKind::Postgres ? postgres::Missing() : mariadb::Missing();
    if (reason.empty()) {
        return true;
    }
    const char* required = std::getenv(RequireVariable(kind));
    // Only the exact value "1" turns the missing server into a test failure; any other value just
    // skips.
    if (required != nullptr && std::string(required) == "1") {
        ADD_FAILURE() << KindName(kind) << " is required here: " << reason;
    }
    return false;
}

std::string DatabaseServer::Address() const {
    // PostgreSQL is reached through the socket below dir; MariaDB through TCP on the loopback
    // address and port.
    return kind == ServerKind::Postgres ? dir.string() : "127.0.0.1";
}

bool DatabaseServer::Start() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quarnel-db-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer in place, so pattern then names the created
    // directory.
    if (mkdtemp(pattern.data()) == nullptr) {
        log = "cannot create a directory for the server";
        return false;
    }
    dir = pattern;
    return kind == ServerKind::Postgres ? postgres::Create(*this) : mariadb::Create(*this);
}

bool DatabaseServer::Resume() {
    // A server that still runs is not launched a second time; Resume reports false instead.
    if (running) {
        return false;
    }
    return kind == ServerKind::Postgres ? postgres::Launch(*this) : mariadb::Launch(*this);
}

void DatabaseServer::Stop() {
    if (!running) {
        return;
    }
    if (kind == ServerKind::Postgres) {
        postgres::Halt(*this);
    } else {
        mariadb::Halt(*this);
    }
    running = false;
}

DatabaseServer::~DatabaseServer() {
    // Stopped first so the server no longer uses its files; the error_code overload keeps a failed
    // removal from throwing out of the destructor.
    Stop();
    if (!dir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
}

void DatabaseServer::MakeSource(const std::string& dsn, const std::string& options) const {
    // options are appended right after the kind's attributes, so they must already be "Key =
    // Value" lines ending in a newline.
    AddDataSource(dsn, (kind == ServerKind::Postgres ? postgres::Attributes(*this)
                                                     : mariadb::Attributes(*this)) +
                           options);
}

}  // namespace quarnel::testing
