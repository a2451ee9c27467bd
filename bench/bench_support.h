// What the benchmarks share: timing, peak memory, the offscreen toolkit and
// a scratch folder of their own.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/stream_file.h"
#include "platform/toolkit.h"

namespace quarnel::bench {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Peak resident memory of this process in MB, from the kernel's own count.
inline double PeakMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
        }
    }
    return -1.0;
}

// The toolkit on the offscreen platform unless another is asked for; false
// with a message when it cannot start.
inline bool StartToolkit(const char* bench, int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!platform::InitToolkit(argc, argv)) {
        std::fprintf(stderr, "%s: no display\n", bench);
        return false;
    }
    return true;
}

// A folder of this run's own below the temporary directory.
inline std::filesystem::path ScratchFolder(const char* bench) {
    const auto dir =
        std::filesystem::temp_directory_path() /
        ("quarnel-" + std::string(bench) + "-" + std::to_string(platform::ProcessId()));
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace quarnel::bench
