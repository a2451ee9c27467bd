// Any bytes as the result file: reading never fails and never grows beyond
// what the file holds, every row has its columns and its checksum, and the
// rows written out again in the file's format read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/settings.h"
#include "core/app_state.h"
#include "db/result_file.h"
#include "db/result_set.h"
#include "fuzz_folder.h"
#include "fuzz_support.h"

namespace quarnel::fuzz {
namespace {

constexpr const char* kFile = "Quarnel-fuzz.tmp";

// Four bytes, low byte first, through an unsigned value so that negative counts keep their bits:
// 258 gives 02 01 00 00, and -1 gives four FF bytes.
std::string Int32(std::int32_t value) {
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<char>((static_cast<std::uint32_t>(value) >> shift) & 0xFF));
    }
    return bytes;
}

// A text line as the writer makes it: line breaks, NUL and the escape byte
// escaped, CR LF at the end.
std::string Line(const std::string& text) {
    std::string line;
    // Each of the four bytes turns into the escape byte and a letter, so a written line holds no
    // bare break or NUL. The escape byte is escaped too, so that a literal one is not read as the
    // start of a pair: "a\nb" becomes a, escape, n, b, then CR LF.
    for (char c : text) {
        switch (c) {
            case '\r':
                line += {kResultEscape, 'r'};
                break;
            case '\n':
                line += {kResultEscape, 'n'};
                break;
            case '\0':
                line += {kResultEscape, '0'};
                break;
            case kResultEscape:
                line += {kResultEscape, 'e'};
                break;
            default:
                line.push_back(c);
        }
    }
    return line + "\r\n";
}

// The row count and the column count come first, then one line per column name, then for each row
// its key line and one line per value. That is ColumnCount lines per row, since a read row has one
// value fewer than there are columns. Checksums and visibility are not written: the reader derives
// them.
std::string Encode(const ResultSet& results) {
    std::string bytes =
        Int32(static_cast<std::int32_t>(results.rows.size())) + Int32(results.ColumnCount);
    for (const std::string& name : results.ResultColumnNames) {
        bytes += Line(name);
    }
    for (const ResultRow& row : results.rows) {
        bytes += Line(row.key);
        for (const std::string& value : row.values) {
            bytes += Line(value);
        }
    }
    return bytes;
}

// The computed checksum is derived from the values, so it differs only where the values read
// differently; column names and keys are compared as they stand.
bool SameRows(const ResultSet& a, const ResultSet& b) {
    if (a.ColumnCount != b.ColumnCount || a.ResultColumnNames != b.ResultColumnNames ||
        a.rows.size() != b.rows.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.rows.size(); ++i) {
        if (a.rows[i].key != b.rows[i].key || a.rows[i].values != b.rows[i].values ||
            a.rows[i].ComputedChecksum != b.rows[i].ComputedChecksum) {
            return false;
        }
    }
    return true;
}

}  // namespace
}  // namespace quarnel::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quarnel::fuzz::EnterOwnFolder("result-file");
    quarnel::SetInitialSettings();
    quarnel::Settings().FeedbackFromRowxOn = 100;
    quarnel::SetResultFilePath(quarnel::fuzz::kFile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarnel;
    using namespace quarnel::fuzz;
    const std::string input(reinterpret_cast<const char*>(data), size);
    WriteFile(kFile, input);

    // The file was just written, so an empty result means the reader failed on content alone.
    const std::optional<ResultSet> read = ReadResultFile(kFile);
    Check(read.has_value(), "a file that is there opens");
    const ResultSet& first = *read;
    // A column count larger than the number of input bytes would be a finding, whatever the header
    // claims.
    Check(first.ColumnCount >= 0 && static_cast<std::size_t>(first.ColumnCount) <= size,
          "no more columns than bytes");
    Check(first.ResultColumnNames.size() == static_cast<std::size_t>(first.ColumnCount),
          "a name for every column");
    Check(first.ColumnCount > 0 || first.rows.empty(), "no rows without columns");
    for (const ResultRow& row : first.rows) {
        // The key takes one column: with 3 columns a row holds its key and 2 values.
        Check(row.values.size() + 1 == static_cast<std::size_t>(first.ColumnCount),
              "every row has its columns");
        Check(row.ComputedChecksum == ComputedChecksumOf(row.values),
              "the checksum is the values'");
        Check(row.VisibleTill == UnlimitedVisibleTill, "rows start visible without a date");
    }

    // The second read sees the file in the writer's format, whatever bytes the first read began
    // from.
    WriteFile(kFile, Encode(first));
    const std::optional<ResultSet> again = ReadResultFile(kFile);
    // Testing again first keeps a missing result from being dereferenced.
    Check(again && again->rows.size() == first.rows.size(), "written again, as many rows");
    Check(again && SameRows(first, *again), "written again, the same rows");
    return 0;
}
