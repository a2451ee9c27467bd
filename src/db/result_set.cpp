#include "db/result_set.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>

#include "config/settings.h"
#include "db/result_file.h"
#include "platform/stream_file.h"

namespace quarnel {

namespace {

namespace p = platform;

constexpr std::size_t kReadBufferBytes = 256 * 1024;

// Bytes that end a text line or start an escape.
constexpr std::array<bool, 256> kSpecial = [] {
    std::array<bool, 256> special{};
    for (char c : {'\r', '\n', '\0', kResultEscape}) {
        special[static_cast<unsigned char>(c)] = true;
    }
    return special;
}();

// The result file being read, through a buffer. Past the end a line reads
// as the empty text and an int32 as 0.
struct FileReader {
    p::StreamFile file;
    std::vector<char> buffer = std::vector<char>(kReadBufferBytes);
    std::size_t pos = 0;
    std::size_t end = 0;
    bool eof = false;

    bool Refill() {
        pos = 0;
        end = 0;
        if (eof) {
            return false;
        }
        const std::int64_t n = p::ReadStreamFile(file, buffer.data(), buffer.size());
        // A read that fails ends the file where it is.
        if (n <= 0) {
            eof = true;
            return false;
        }
        end = static_cast<std::size_t>(n);
        return true;
    }
    bool AtEnd() { return pos == end && !Refill(); }

    std::int32_t Int32() {
        std::uint32_t bits = 0;
        for (int shift = 0; shift < 32 && !AtEnd(); shift += 8) {
            bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(buffer[pos++])) << shift;
        }
        return static_cast<std::int32_t>(bits);
    }

    void Line(std::string& text) {
        text.clear();
        for (;;) {
            if (AtEnd()) {
                return;
            }
            std::size_t stop = pos;
            while (stop < end && !kSpecial[static_cast<unsigned char>(buffer[stop])]) {
                ++stop;
            }
            text.append(buffer.data() + pos, stop - pos);
            pos = stop;
            if (pos == end) {
                continue;
            }
            const char c = buffer[pos++];
            if (c == '\r') {
                if (!AtEnd() && buffer[pos] == '\n') {
                    ++pos;
                }
                return;
            }
            if (c != kResultEscape) {
                return;
            }
            text.push_back(Unescape());
        }
    }

    // The byte that the escape at hand stands for; an escape that the
    // writer would not make stays as it is.
    char Unescape() {
        if (AtEnd()) {
            return kResultEscape;
        }
        switch (buffer[pos]) {
            case 'r':
                ++pos;
                return '\r';
            case 'n':
                ++pos;
                return '\n';
            case '0':
                ++pos;
                return '\0';
            case 'e':
                ++pos;
                return kResultEscape;
            default:
                return kResultEscape;
        }
    }
};

}  // namespace

std::int32_t ComputedChecksumOf(const std::vector<std::string>& values) {
    uLong crc = crc32_z(0L, Z_NULL, 0);
    for (const std::string& value : values) {
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(value.data()), value.size());
    }
    // The CRC of no bytes is 0, so rows without any value text keep 0.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(crc));
}

std::optional<ResultSet> ReadResultFile(const std::string& path, const RunReport& report) {
    FileReader in;
    if (!p::OpenStreamFile(path, in.file)) {
        return std::nullopt;
    }
    const int feedback = Settings().FeedbackFromRowxOn;
    std::optional<ResultSet> read(std::in_place);
    ResultSet& results = *read;
    const std::int32_t row_count = in.Int32();
    std::int32_t columns = in.Int32();
    // Every name takes at least its line break: a count beyond the bytes
    // left comes from a damaged file and would only fill memory.
    const std::int64_t size = p::StreamFileSize(in.file);
    const std::int64_t left = std::max<std::int64_t>(size - 8, 0);
    columns = static_cast<std::int32_t>(std::clamp<std::int64_t>(columns, 0, left));
    results.ColumnCount = columns;
    results.ResultColumnNames.assign(static_cast<std::size_t>(columns), std::string());
    for (std::string& name : results.ResultColumnNames) {
        in.Line(name);
    }
    if (columns > 0 && row_count > 0) {
        results.rows.reserve(
            static_cast<std::size_t>(std::min<std::int64_t>(row_count, left / columns + 1)));
    }
    bool stop = false;
    int i = 0;
    while (columns > 0 && !in.AtEnd() && !stop) {
        ResultRow& row = results.rows.emplace_back();
        row.VisibleTill = UnlimitedVisibleTill;
        row.PropertiesChanged = 0;
        in.Line(row.key);
        row.values.resize(static_cast<std::size_t>(columns - 1));
        for (std::string& value : row.values) {
            in.Line(value);
        }
        row.ComputedChecksum = ComputedChecksumOf(row.values);
        if (i == feedback) {
            ReportStarted(report, RunPhase::Read);
        }
        // A stop asked for at a progress point is not lost to the next ask.
        bool stop_seen = false;
        if (i > feedback && i % 100 == 0) {
            ReportProgress(report, RunPhase::Read, i, row_count);
            stop_seen = StopRequested(report, RunPhase::Read);
        }
        stop = StopRequested(report, RunPhase::Read) || stop_seen;
        ++i;
    }
    if (i >= feedback) {
        ReportEnded(report, RunPhase::Read);
    }
    p::CloseStreamFile(in.file);
    return read;
}

}  // namespace quarnel
