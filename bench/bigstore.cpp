// Record properties of a 100-row result against a store of about 50 MB
// (335,829 records): one plain read of the store's bytes (the floor),
// loading the rows' properties, saving them all edited, and the peak memory
// of those steps. Each step counts with its quickest of several rounds, so
// that other work on the machine weighs less in the figures.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "db/result_set.h"
#include "platform/os.h"
#include "records/property_store.h"

namespace {

using namespace quarnel;
using namespace quarnel::bench;

constexpr int kRecords = 335829;
constexpr int kRows = 100;
constexpr int kRounds = 5;

std::string KeyOf(int record) {
    char key[32];
    std::snprintf(key, sizeof key, "Vorgang-%07d", record);
    return key;
}

std::vector<std::string> ValuesOf(int record) {
    char customer[40];
    char place[40];
    std::snprintf(customer, sizeof customer, "Kunde %011d", record * 7);
    std::snprintf(place, sizeof place, "Ort %09d", record % 977);
    return {customer, place};
}

// The store as saves of the message window leave it, written directly so
// that building it weighs nothing in the figures.
bool WriteBigStore() {
    std::ofstream out(kPropertyStoreName, std::ios::binary);
    for (int record = 0; record < kRecords; ++record) {
        const std::vector<std::string> values = ValuesOf(record);
        out << '[' << KeyOf(record) << "]\r\nField0 = " << values[0] << "\r\nField1 = " << values[1]
            << "\r\nDeleted = " << (record % 10 == 0 ? 1 : 0)
            << "\r\nNoNotification = " << (record % 7 == 0 ? 1 : 0)
            << "\r\nVisibleTill = " << (record % 5 == 0 ? "01.06.2020" : kUnlimitedVisibleTillText)
            << "\r\nIfChanged = " << (record % 3 == 0 ? 1 : 0)
            << "\r\nChecksum = " << (record % 6 == 0 ? ComputedChecksumOf(values) : 0) << "\r\n";
    }
    return static_cast<bool>(out.flush());
}

// The rows of a run: records spread over the whole store, the last one too.
ResultSet MakeResult() {
    ResultSet results;
    results.ColumnCount = 3;
    results.ResultColumnNames = {"vorgang", "kunde", "ort"};
    for (int i = 0; i < kRows; ++i) {
        const int record = i == kRows - 1 ? kRecords - 1 : i * (kRecords / kRows) + 17;
        ResultRow row;
        row.key = KeyOf(record);
        row.values = ValuesOf(record);
        row.VisibleTill = UnlimitedVisibleTill;
        row.ComputedChecksum = ComputedChecksumOf(row.values);
        results.rows.push_back(std::move(row));
    }
    return results;
}

// The bytes read once, as `cat` reads them.
double ReadOnce(std::size_t& bytes) {
    const auto start = Clock::now();
    const int fd = ::open(kPropertyStoreName, O_RDONLY | O_CLOEXEC);
    std::vector<char> buffer(128 * 1024);
    bytes = 0;
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
        bytes += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return SecondsSince(start);
}

// Starts the kernel's peak count anew from the present use.
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace

int main() {
    const auto dir = ScratchFolder("bigstore");
    const auto home = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    platform::SetTestLocalTime(1591790400);  // 10.06.2020

    int status = 1;
    if (WriteBigStore()) {
        std::size_t bytes = 0;
        double read_s = 1e9, load_s = 1e9, save_s = 1e9;
        bool saved = true;
        int found = 0;
        ResetPeak();
        for (int round = 0; round < kRounds; ++round) {
            read_s = std::min(read_s, ReadOnce(bytes));
        }
        ResultSet results;
        for (int round = 0; round < kRounds; ++round) {
            results = MakeResult();
            const auto start = Clock::now();
            results = LoadRecordProperties(std::move(results));
            load_s = std::min(load_s, SecondsSince(start));
        }
        for (const ResultRow& row : results.rows) {
            found += row.Checksum != 0 || row.IfChanged != 0 || row.Deleted != 0 ? 1 : 0;
        }
        for (int round = 0; round < kRounds; ++round) {
            for (ResultRow& row : results.rows) {
                row.NoNotification = row.NoNotification != 0 ? 0 : 1;
                row.PropertiesChanged = 1;
            }
            const auto start = Clock::now();
            saved = SaveRecordProperties(results.rows) && saved;
            save_s = std::min(save_s, SecondsSince(start));
        }
        const double peak_mb = PeakMegabytes();
        const double file_mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
        const std::size_t after = std::filesystem::file_size(kPropertyStoreName);

        std::printf("%-28s %8.3f s  (%.1f MB)\n", "store read (cat)", read_s, file_mb);
        std::printf("%-28s %8.3f s  %5.2f x read (goal 2)\n", "LoadRecordProperties 100", load_s,
                    load_s / read_s);
        std::printf("%-28s %8.3f s  %5.2f x read (goal 2)\n", "SaveRecordProperties 100", save_s,
                    save_s / read_s);
        std::printf("%-28s %8.1f MB %5.2f x file (goal 2)\n", "peak", peak_mb, peak_mb / file_mb);
        std::printf("store after saves %zu bytes (before %zu)\n", after, bytes);
        if (!saved || found == 0) {
            std::fprintf(stderr, "bigstore: saved %d, rows with stored properties %d\n",
                         saved ? 1 : 0, found);
        } else {
            status = 0;
        }
        std::printf("bigstore bytes=%zu rows=%d read_s=%.3f load_s=%.3f save_s=%.3f peak_mb=%.1f\n",
                    bytes, kRows, read_s, load_s, save_s, peak_mb);
    }
    std::filesystem::current_path(home);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return status;
}
