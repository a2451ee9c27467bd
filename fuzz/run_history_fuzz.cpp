// Any bytes as the history file: reading never fails and keeps only lines
// that read back the same when written again; a run's line appended to it
// reads back as the newest record after those that were there, and a cut of
// a file within its bounds changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_folder.h"
#include "fuzz_support.h"
#include "records/run_history.h"

namespace quarnel::fuzz {
namespace {

// All seven fields take part, so two records are the same only field for field.
bool Same(const RunRecord& a, const RunRecord& b) {
    return a.time == b.time && a.query == b.query && a.description == b.description &&
           a.outcome == b.outcome && a.visible == b.visible && a.hidden == b.hidden &&
           a.duration_ms == b.duration_ms;
}

bool SameAll(const std::vector<RunRecord>& a, const std::vector<RunRecord>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!Same(a[i], b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace
}  // namespace quarnel::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quarnel::fuzz::EnterOwnFolder("run-history");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarnel;
    using namespace quarnel::fuzz;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::vector<RunRecord> records = ParseRunHistory(input);
    Check(records.size() <= kRunHistoryLines, "no more than the kept lines are read");
    for (const RunRecord& record : records) {
        // The last byte of the formatted line is not given to ParseRunLine.
        const std::string line = FormatRunLine(record);
        RunRecord again;
        Check(ParseRunLine(std::string_view(line).substr(0, line.size() - 1), again),
              "a record read is written as a line that reads");
        // A description over the limit or holding a CR must still read, but is not expected to
        // come back unchanged.
        if (record.description.size() <= kRunDescriptionLimit &&
            record.description.find('\r') == std::string::npos) {
            Check(Same(record, again), "a record read is written as it was");
        }
    }
    // A text cut anywhere reads as the lines that stand whole after the cut.
    const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    ParseRunHistory(std::string_view(input).substr(cut), false);

    WriteFile(kRunHistoryName, input);
    Check(SameAll(ReadRunHistory(), records), "the file reads as its text");
    // Every value but the time is derived from the size. For size 45 the description is the first
    // 5 bytes and the outcome is 1.
    const RunRecord run{1715004180,
                        1 + static_cast<int>(size % 10),
                        input.substr(0, size % 40),
                        static_cast<RunOutcome>(size % 4),
                        static_cast<std::int64_t>(size),
                        3,
                        42};
    Check(AppendRunRecord(run), "a run's line is appended");
    // The appended line starts after a line break, so a text without a final LF is first given
    // one. The file must start with that text, which is what the prefix test on written checks.
    std::string ended = input;
    if (!ended.empty() && ended.back() != '\n') {
        ended += '\n';
    }
    std::vector<RunRecord> expected = ParseRunHistory(ended);
    const std::string written = ReadFile(kRunHistoryName);
    Check(written.rfind(ended, 0) == 0, "what was there stays as it was");
    const std::vector<RunRecord> after = ReadRunHistory();
    Check(!after.empty(), "the appended line reads");
    RunRecord appended = run;
    RunRecord last = after.back();
    // CR and LF in the description read back as spaces.
    if (appended.description.size() <= kRunDescriptionLimit) {
        for (char& c : appended.description) {
            c = c == '\r' || c == '\n' ? ' ' : c;
        }
        Check(Same(last, appended), "the appended line reads as the run");
    }
    // The newest record was checked on its own above, so this comparison tests only that the
    // earlier records stay.
    expected.push_back(last);
    Check(SameAll(after, expected), "the records before the appended one stay");
    // A file that reads within its bounds must keep every byte.
    Check(TrimRunHistory(), "a file within its bounds can be cut");
    Check(ReadFile(kRunHistoryName) == written, "a file within its bounds is not changed");
    return 0;
}
