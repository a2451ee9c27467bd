// Record properties on a store of 100,000 records and a result of 100,000
// rows whose keys are all in it: one bare read of the store through the
// key-value file (the floor), loading the rows' properties, saving 1,000
// edited rows, and listing all rows in the message window (offscreen), and
// the process's peak memory.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_data.h"
#include "bench_support.h"
#include "config/key_value_file.h"
#include "config/settings.h"
#include "core/app_state.h"
#include "core/ids.h"
#include "db/result_set.h"
#include "platform/os.h"
#include "platform/stream_file.h"
#include "platform/toolkit.h"
#include "records/property_store.h"
#include "records/visibility.h"
#include "ui/main_window.h"
#include "ui/message_window.h"

namespace {

using namespace quarnel;
using namespace quarnel::bench;

constexpr int kRecords = 100000;
constexpr int kEdited = 1000;
constexpr int kRounds = 3;

std::string KeyOf(int record) {
    char key[32];
    std::snprintf(key, sizeof key, "Vorgang-%06d", record);
    return key;
}

std::string ValueOf(const char* what, int record) {
    char value[40];
    std::snprintf(value, sizeof value, "%s %011d", what, record * 7);
    return value;
}

// The result of the last run, as the reader hands it on.
ResultSet g_result;

// A fresh result as the reader leaves it; every other key in capitals,
// which name the same records.
void MakeResult() {
    ResultSet& results = g_result;
    results = ResultSet{};
    results.ColumnCount = 3;
    results.ResultColumnNames = {"vorgang", "kunde", "ort"};
    results.rows.reserve(kRecords);
    for (int record = 0; record < kRecords; ++record) {
        ResultRow row;
        row.key = KeyOf(record);
        if (record % 2 == 1) {
            std::transform(row.key.begin(), row.key.end(), row.key.begin(),
                           [](char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; });
        }
        row.values = {ValueOf("Kunde", record), ValueOf("Ort", record)};
        row.VisibleTill = UnlimitedVisibleTill;
        row.ComputedChecksum = ComputedChecksumOf(row.values);
        results.rows.push_back(std::move(row));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (!StartToolkit("records", argc, argv)) {
        return 1;
    }
    const auto dir = ScratchFolder("records");
    const auto home = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    // 10.06.2020: a tenth of the records are past their date.
    platform::SetTestLocalTime(1591790400);
    SetInitialSettings();
    ProgramSettings& settings = Settings();
    settings.FeedbackFromRowxOn = 100;
    settings.Main_X = 10;
    settings.Main_Y = 10;
    settings.Main_Width = 500;
    settings.Main_Height = 300;
    settings.Message_X = 40;
    settings.Message_Y = 40;
    settings.Message_Width = 760;
    settings.Message_Height = 540;
    CreateMainWindow();
    platform::ShowWindow(platform::kMainWindow, platform::ShowState::Normal);
    platform::DrainEvents();

    int status = 1;
    if (WriteStore(kRecords, KeyOf, [](int record) {
            return std::vector<std::string>{ValueOf("Kunde", record), ValueOf("Ort", record)};
        })) {
        // Each stage runs three times and counts with its quickest run, so
        // that other work on the machine weighs less in the figures.
        double parse_s = 1e9, load_s = 1e9, save_s = 1e9, fill_s = 1e9;
        int groups = 0, count = -1, listed = -1;
        for (int round = 0; round < kRounds; ++round) {
            const auto start = Clock::now();
            OpenKeyValueFile(kPropertyStoreName, GroupMatch::Exact);
            CloseKeyValueFile();
            parse_s = std::min(parse_s, SecondsSince(start));
        }
        for (int round = 0; round < kRounds; ++round) {
            MakeResult();
            const auto start = Clock::now();
            g_result = LoadRecordProperties(std::move(g_result));
            count = DisplayCount(g_result.rows, App().ShowHiddenRecords != 0);
            load_s = std::min(load_s, SecondsSince(start));
        }
        bool saved = true;
        for (int round = 0; round < kRounds; ++round) {
            for (int edit = 0; edit < kEdited; ++edit) {
                ResultRow& row = g_result.rows[static_cast<std::size_t>(edit) * 97 % kRecords];
                row.NoNotification = row.NoNotification != 0 ? 0 : 1;
                row.PropertiesChanged = 1;
            }
            const auto start = Clock::now();
            saved = SaveRecordProperties(g_result.rows) && saved;
            save_s = std::min(save_s, SecondsSince(start));
        }
        // Every row listed, the hidden ones too.
        SetShowHiddenRecords(1);
        OpenMessageWindow(1);
        platform::DrainEvents();
        for (int round = 0; round < kRounds; ++round) {
            const auto start = Clock::now();
            FillMessageList(std::exchange(g_result, ResultSet{}));
            platform::DrainEvents();
            fill_s = std::min(fill_s, SecondsSince(start));
            listed = platform::ListRowCount(kMessageResultList);
        }
        CloseMessageWindow();
        if (OpenKeyValueFile(kPropertyStoreName, GroupMatch::Exact)) {
            for (int record = 0; record < kRecords; ++record) {
                groups += SelectGroup(KeyOf(record)) ? 1 : 0;
            }
        }
        CloseKeyValueFile();

        std::printf("%-28s %8.3f s\n", "store read (floor)", parse_s);
        std::printf("%-28s %8.3f s  %5.2f x floor (goal 2)\n", "LoadRecordProperties", load_s,
                    load_s / parse_s);
        std::printf("%-28s %8.3f s  %5.2f x floor (goal 3)\n", "SaveRecordProperties 1000", save_s,
                    save_s / parse_s);
        std::printf("%-28s %8.3f s  %5.2f x floor (goal 3)\n", "FillMessageList", fill_s,
                    fill_s / parse_s);
        std::printf("display count %d\n", count);
        if (!saved || groups != kRecords || listed != kRecords) {
            std::fprintf(stderr, "records: saved %d, groups %d, listed %d\n", saved ? 1 : 0, groups,
                         listed);
        } else {
            status = 0;
        }
        std::printf(
            "records rows=%d store=%d parse_s=%.3f load_s=%.3f save_s=%.3f fill_s=%.3f "
            "peak_mb=%.1f\n",
            kRecords, groups, parse_s, load_s, save_s, fill_s, PeakMegabytes());
    }
    platform::ReleaseToolkit();
    std::filesystem::current_path(home);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return status;
}
