// Any bytes as a date mask and a date text: reading gives a date value at
// midnight or -1 (0 for an empty text), and a date written with a mask that
// holds day, month and year reads back as its day.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "records/property_store.h"

namespace quarnel::fuzz {
namespace {

bool HasToken(std::string_view mask, std::string_view lower) {
    for (std::size_t i = 0; i + lower.size() <= mask.size(); ++i) {
        bool same = true;
        for (std::size_t k = 0; k < lower.size() && same; ++k) {
            char c = mask[i + k];
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
            same = c == lower[k];
        }
        if (same) {
            return true;
        }
    }
    return false;
}

// A date value at midnight, or -1.
bool IsDayOrNonDate(std::int32_t value) {
    return value == -1 || (value >= 0 && value % kDay == 0);
}

}  // namespace
}  // namespace quarnel::fuzz

// Layout: 4 bytes of a date value, then the mask up to the first NUL byte,
// then the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarnel;
    using namespace quarnel::fuzz;
    if (size < 4) {
        return 0;
    }
    std::uint32_t bits = 0;
    std::memcpy(&bits, data, 4);
    const auto value = static_cast<std::int32_t>(bits);
    const std::string_view rest(reinterpret_cast<const char*>(data) + 4, size - 4);
    const std::size_t nul = rest.find('\0');
    const std::string_view mask = rest.substr(0, nul);
    const std::string_view text = nul == std::string_view::npos ? "" : rest.substr(nul + 1);

    const std::int32_t read = ParseDateText(mask, text);
    Check(IsDayOrNonDate(read), "a read date is a day or no date");
    Check(!text.empty() || read == 0, "an empty text reads as 0");
    const std::int32_t standard = ParseDateValue(std::string(text));
    Check(IsDayOrNonDate(standard), "a date text is a day or no date");
    if (standard >= 0 && !text.empty()) {
        Check(ParseDateValue(FormatDateValue(standard)) == standard, "a read date writes back");
    }

    Check(ParseDateValue(FormatDateValue(value)) == DayStart(value), "a written date reads back");
    const std::string written = FormatDateText(mask, value);
    if (HasToken(mask, "%dd") && HasToken(mask, "%mm") && HasToken(mask, "%yyyy")) {
        Check(ParseDateText(mask, written) == DayStart(value), "a date in any mask reads back");
    }
    return 0;
}
