// A folder of the harness's own, made the working directory once.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace quarnel::fuzz {

inline void EnterOwnFolder(const std::string& harness) {
    namespace fs = std::filesystem;
    std::random_device random;
    for (;;) {
        const fs::path folder = fs::temp_directory_path() /
                                ("quarnel-fuzz-" + harness + "-" + std::to_string(random()));
        std::error_code error;
        if (fs::create_directory(folder, error)) {
            fs::current_path(folder);
            // atexit takes only a captureless function, so the path is kept in a static that the
            // lambda can reach.
            static const fs::path own = folder;
            std::atexit([] {
                std::error_code ignored;
                fs::remove_all(own, ignored);
            });
            return;
        }
        // A false return with no error means the name was already taken, so another random name is
        // tried; a real error aborts.
        if (error) {
            std::abort();
        }
    }
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // A failed open, a short write or a failed close all abort the harness.
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fclose(file) != 0) {
        std::abort();
    }
}

inline std::string ReadFile(const std::string& path) {
    // A file that cannot be opened gives an empty string; otherwise the file is read in 64 KiB
    // chunks until fread returns 0.
    std::string bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            bytes.append(buffer, got);
        }
        std::fclose(file);
    }
    return bytes;
}

}  // namespace quarnel::fuzz
