// The MariaDB test server: its own socket, and TCP on 127.0.0.1 at a port
// that was free when it started, which is how the data sources reach it.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "support/server_kinds.h"
#include "support/workspace.h"

extern char** environ;

namespace quarnel::testing::mariadb {

namespace {

constexpr const char* kServer = "/usr/sbin/mariadbd";
constexpr const char* kDriver = "MariaDB Unicode";
constexpr const char* kDatabase = "quarnel";

std::filesystem::path Socket(const DatabaseServer& server) {
    return server.dir / "server.sock";
}

// A port that nothing listens on now; the server may still lose it to
// another process before it binds, so a start tries again on another.
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return 0;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

// The server makes its socket after it has bound the TCP port.
bool Accepts(const std::filesystem::path& socket_path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    const bool accepted = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return accepted;
}

// Runs the server as this process's child, which the kernel kills when
// this process ends, so that a test that dies leaves no server behind.
int Spawn(const DatabaseServer& server) {
    std::vector<std::string> args{
        "setpriv", "--pdeathsig", "KILL", "--", kServer, "--no-defaults",
        "--datadir=" + (server.dir / "data").string(), "--socket=" + Socket(server).string(),
        "--port=" + std::to_string(server.port), "--bind-address=127.0.0.1", "--skip-name-resolve",
        "--pid-file=" + (server.dir / "server.pid").string(),
        "--log-error=" + (server.dir / "server.log").string(),
        "--tmpdir=" + (server.dir / "tmp").string(), "--innodb-buffer-pool-size=32M",
        // Written at each commit, flushed never: what
        // a test commits outlives a killed server.
        "--innodb-flush-log-at-trx-commit=2"};
    // The server refuses root unless told to stay root.
    if (RunningAsRoot()) {
        args.push_back("--user=root");
    }
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const std::string output = (server.dir / "output.log").string();
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // The test's own files (locks among them) stay the test's.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : 0;
}

bool Exited(int pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

std::string Missing() {
    if (!std::filesystem::exists(kServer)) {
        return std::string("no MariaDB server at ") + kServer;
    }
    if (Shell("command -v mariadb-install-db >/dev/null && command -v mariadb >/dev/null && "
              "command -v setpriv >/dev/null") != 0) {
        return "mariadb-install-db, mariadb or setpriv is missing";
    }
    if (Shell("odbcinst -q -d -n '" + std::string(kDriver) + "' >/dev/null 2>&1") != 0) {
        return "ODBC driver '" + std::string(kDriver) + "' is not installed";
    }
    return "";
}

bool Create(DatabaseServer& server) {
    const std::string tool_log = (server.dir / "tools.log").string();
    // "-u root" reaches the bootstrap server only; the script's own --user
    // would hand system files to that account.
    // Servers that start side by side would clash on one temporary folder.
    std::filesystem::create_directory(server.dir / "tmp");
    std::string install = "mariadb-install-db --no-defaults --datadir='" +
                          (server.dir / "data").string() + "' --tmpdir='" +
                          (server.dir / "tmp").string() +
                          "' --auth-root-authentication-method=normal --skip-test-db "
                          "--skip-name-resolve";
    if (RunningAsRoot()) {
        install += " -uroot";
    }
    if (Shell(install + " >'" + tool_log + "' 2>&1") != 0) {
        server.log = "mariadb-install-db failed:\n" + ReadBytes(tool_log);
        return false;
    }
    if (!Launch(server)) {
        return false;
    }
    // Root without a password stays on the private socket; the tests log in
    // over TCP with a password.
    const std::string setup =
        "DELETE FROM mysql.global_priv WHERE User = 'root' AND Host <> "
        "'localhost';\nCREATE USER '" +
        server.user + "'@'%' IDENTIFIED BY '" + server.password +
        "';\nGRANT ALL PRIVILEGES ON *.* TO '" + server.user + "'@'%';\nCREATE DATABASE " +
        kDatabase + " CHARACTER SET utf8mb4;\nFLUSH PRIVILEGES;\n";
    WriteBytes(server.dir / "setup.sql", setup);
    if (Shell("mariadb --no-defaults --socket='" + Socket(server).string() + "' -u root <'" +
              (server.dir / "setup.sql").string() + "' >'" + tool_log + "' 2>&1") != 0) {
        server.log = "setting up the login failed:\n" + ReadBytes(tool_log);
        return false;
    }
    return true;
}

bool Launch(DatabaseServer& server) {
    const bool resuming = server.port != 0;
    // A resumed server keeps the port that its data sources name.
    for (int attempt = 0; attempt < (resuming ? 1 : 5); ++attempt) {
        if (!resuming) {
            server.port = FreePort();
        }
        std::filesystem::remove(server.dir / "server.log");
        server.pid = Spawn(server);
        if (server.pid == 0) {
            server.log = "cannot start " + std::string(kServer);
            return false;
        }
        bool exited = false;
        const bool accepts = Eventually([&] {
            exited = Exited(server.pid);
            return exited || Accepts(Socket(server));
        });
        if (accepts && !exited) {
            server.running = true;
            return true;
        }
        server.log = "mariadbd did not start:\n" + ReadBytes(server.dir / "output.log") +
                     ReadBytes(server.dir / "server.log");
        if (!exited) {
            kill(server.pid, SIGKILL);
            waitpid(server.pid, nullptr, 0);
            return false;
        }
        if (server.log.find("Address already in use") == std::string::npos) {
            return false;
        }
    }
    return false;
}

void Halt(DatabaseServer& server) {
    kill(server.pid, SIGKILL);
    waitpid(server.pid, nullptr, 0);
    server.pid = 0;
}

std::string Attributes(const DatabaseServer& server) {
    return "Driver = " + std::string(kDriver) +
           "\nServer = 127.0.0.1\nPort = " + std::to_string(server.port) +
           "\nDatabase = " + kDatabase + "\nCharset = utf8mb4\n";
}

}  // namespace quarnel::testing::mariadb
