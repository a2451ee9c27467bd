/*
 * Builds a private X desktop for tests. Start runs Xvfb, learns its display number through a pipe,
 * then runs openbox on that display and waits until it manages the screen; AddTrayHost adds a
 * trayer panel. Xvfb, openbox and trayer all start through Spawn, which records their pids so the
 * destructor can end them in reverse order. RunOnDesktop reruns the current test as a child of the
 * same executable on that display, and the pointer and key helpers drive it through xdotool.
 */
#include "support/desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os.h"
#include "support/workspace.h"

extern char** environ;

namespace quarnel::testing {

namespace {

constexpr const char* kChildVariable = "QUARNEL_DESKTOP_CHILD";

// Stops at the first program that FindProgram does not find, and names only that one.
bool Missing(const std::vector<const char*>& programs, std::string& reason) {
    for (const char* program : programs) {
        if (platform::FindProgram({program}).empty()) {
            reason = std::string(program) + " is needed for a desktop of the tests' own";
            return true;
        }
    }
    return false;
}

// waitpid with WNOHANG returns 0 only while the child lives. Once the child has ended it is
// reaped, and later calls fail, so both cases read as not running.
bool Running(pid_t pid) {
    return waitpid(pid, nullptr, WNOHANG) == 0;
}

// The display number that Xvfb writes once it takes connections; empty when
// it ended first.
std::string ReadDisplayNumber(int fd) {
    // Reads until a newline arrives or kPatience runs out; poll waits at most a second at a time,
    // so the deadline is checked. A read of 0 means every write end is closed, as after Xvfb ends,
    // and stops the loop. Example: the bytes 1 and newline give "1".
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 1000) <= 0) {
            continue;
        }
        char buffer[32];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        number.append(buffer, static_cast<std::size_t>(got));
    }
    const std::size_t end = number.find('\n');
    return end == std::string::npos ? std::string() : number.substr(0, end);
}

}  // namespace

// Each child gets this process's environment with every DISPLAY entry replaced by the test display
// once Start has set it, so Xvfb itself starts with none. The pointer arrays point into variables
// and copies, which must live until posix_spawnp returns.
pid_t Desktop::Spawn(const std::vector<std::string>& args, const std::string& log, int display_fd) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::string(*entry).rfind("DISPLAY=", 0) != 0) {
            variables.emplace_back(*entry);
        }
    }
    if (!display_.empty()) {
        variables.push_back("DISPLAY=" + display_);
    }
    std::vector<char*> envp;
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    for (std::string& arg : copies) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (display_fd >= 0) {
        // The copy on 3 loses close-on-exec, so the server inherits the pipe at the descriptor its
        // -displayfd 3 names.
        posix_spawn_file_actions_adddup2(&actions, display_fd, 3);
    }
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    if (pid > 0) {
        children_.push_back(pid);
    }
    return pid;
}

bool Desktop::Start(std::string& reason) {
    if (Missing({"Xvfb", "openbox", "xprop", "xdotool"}, reason)) {
        return false;
    }
    int pipe_ends[2];
    // Both ends close on exec. The write end is then moved to 10 or above, because the spawn's
    // opens on 0 and 1 and its copy to 2 run before the copy to 3 and would replace a write end
    // sitting there.
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
        reason = "no pipe for the display number";
        return false;
    }
    // Moved above descriptor 3, where the server is to find it.
    const int write_end = fcntl(pipe_ends[1], F_DUPFD_CLOEXEC, 10);
    close(pipe_ends[1]);
    // Without -noreset the server resets whenever its last client leaves,
    // and a client that comes meanwhile, the window manager after a probe,
    // is turned away.
    const pid_t server = Spawn(
        {"Xvfb", "-displayfd", "3", "-noreset", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
        "xvfb.log", write_end);
    // The server must hold the only write end; otherwise read would never see end of file when it
    // dies, and the wait would run to kPatience.
    close(write_end);
    const std::string number = server > 0 ? ReadDisplayNumber(pipe_ends[0]) : "";
    close(pipe_ends[0]);
    if (number.empty()) {
        reason = "Xvfb did not start: " + ReadBytes("xvfb.log");
        return false;
    }
    display_ = ":" + number;

    const pid_t manager = Spawn({"openbox", "--sm-disable"}, "openbox.log", -1);
    // A window manager following the EWMH convention sets _NET_SUPPORTING_WM_CHECK on the root
    // window once it manages the screen.
    const std::string check = "xprop -display " + display_ +
                              " -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'";
    // Waits until openbox either ends or sets the property, then fails if it ended. The reason
    // includes the server's log, with a prefix when Xvfb has ended as well.
    if (manager <= 0 || !Eventually([&] { return !Running(manager) || Shell(check) == 0; }) ||
        !Running(manager)) {
        reason = "openbox did not take the display " + display_ + ": " + ReadBytes("openbox.log") +
                 (Running(server) ? "" : "Xvfb ended: ") + ReadBytes("xvfb.log");
        return false;
    }
    return true;
}

bool Desktop::AddTrayHost(std::string& reason) {
    if (Missing({"trayer"}, reason)) {
        return false;
    }
    if (Spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width",
               "120", "--height", "24"},
              "trayer.log", -1) <= 0) {
        reason = "trayer did not start";
        return false;
    }
    return true;
}

// Reverse order ends trayer and openbox before the Xvfb they use; each gets SIGTERM and ten
// seconds, then SIGKILL and a blocking wait.
Desktop::~Desktop() {
    for (auto pid = children_.rbegin(); pid != children_.rend(); ++pid) {
        kill(*pid, SIGTERM);
        if (!Eventually([&] { return !Running(*pid); }, std::chrono::seconds(10))) {
            kill(*pid, SIGKILL);
            waitpid(*pid, nullptr, 0);
        }
    }
}

bool OnDesktop() {
    return std::getenv(kChildVariable) != nullptr;
}

// FAIL and GTEST_SKIP return from this function only, so the caller must return itself; a variable
// value other than 1 still skips. The desktop lives until the child has finished, and its
// destructor then tears it down.
void RunOnDesktop(bool tray_host) {
    Desktop desktop;
    std::string reason;
    if (!desktop.Start(reason) || (tray_host && !desktop.AddTrayHost(reason))) {
        const char* required = std::getenv("QUARNEL_REQUIRE_DESKTOP");
        if (required != nullptr && std::string(required) == "1") {
            FAIL() << reason;
        }
        GTEST_SKIP() << reason;
    }
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string(info->test_suite_name()) + "." + info->name();
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    // No session bus: a tray icon goes to the host on the display, never to
    // a notifier service of the machine's own desktop.
    const int code =
        Shell(std::string(kChildVariable) + "=1 DISPLAY=" + desktop.display() +
              " DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent QT_QPA_PLATFORM=xcb '" +
              self.string() + "' --gtest_filter='" + filter + "' >child.log 2>&1");
    EXPECT_EQ(code, 0) << ReadBytes("child.log");
}

bool ClickAt(const platform::NativeSpot& spot) {
    // A window of 0 gives false without running xdotool; the coordinates are relative to that
    // window.
    if (spot.window == 0) {
        return false;
    }
    return Shell("xdotool mousemove --window " + std::to_string(spot.window) + " " +
                 std::to_string(spot.x) + " " + std::to_string(spot.y) + " click 1") == 0;
}

bool PointAt(const platform::NativeSpot& spot) {
    if (spot.window == 0) {
        return false;
    }
    return Shell("xdotool mousemove --window " + std::to_string(spot.window) + " " +
                 std::to_string(spot.x) + " " + std::to_string(spot.y)) == 0;
}

bool TypeKey(const std::string& key) {
    return Shell("xdotool key " + key) == 0;
}

}  // namespace quarnel::testing
