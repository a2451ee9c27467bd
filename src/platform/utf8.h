// UTF-8 as the program's texts hold it in memory.
#pragma once

#include <cstddef>
#include <string_view>

namespace quarnel::platform {

// Length of the well-formed UTF-8 sequence starting at `at`, 0 if none does
// (a stray follower, an overlong form, a surrogate, beyond U+10FFFF, cut).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at = 0);

}  // namespace quarnel::platform
