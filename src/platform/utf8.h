// UTF-8 as the program's texts hold it in memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quarnel::platform {

// Length of the well-formed UTF-8 sequence starting at `at`, 0 if none does
// (a stray follower, an overlong form, a surrogate, beyond U+10FFFF, cut).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at = 0);
// Drops a multi-byte sequence that a byte limit left incomplete at the end.
void DropCutSequence(std::string& text);
// At most `limit` characters, never splitting a sequence.
std::string CutCharacters(const std::string& text, int limit);

}  // namespace quarnel::platform
