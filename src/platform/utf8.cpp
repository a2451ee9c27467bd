/*
 * Checks and trims UTF-8 byte strings. One function validates a single sequence by decoding it,
 * one drops a sequence cut off at the end, and one shortens text to a character count by counting
 * lead bytes.
 */
#include "platform/utf8.h"

namespace quarnel::platform {

std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    // The caller must keep `at` below text.size(); only the following bytes are bounds-checked.
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    char32_t code = 0;
    char32_t lowest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
        lowest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
        lowest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        // Each follower adds six payload bits: for C3 A9 the code is (0x03 << 6) | 0x29 = 0xE9,
        // which is at least 0x80, so the result is 2.
        code = (code << 6) | (next & 0x3F);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

void DropCutSequence(std::string& text) {
    std::size_t lead = text.size();
    std::size_t followers = 0;
    // Steps back over at most four trailing followers. For "ab" E2 82 it stops at E2 with one
    // follower, and since 1 + 1 < 3 the text becomes "ab".
    while (lead > 0 && followers < 4 &&
           (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) {
        --lead;
        ++followers;
    }
    if (lead == 0) {
        return;
    }
    const auto first = static_cast<unsigned char>(text[lead - 1]);
    std::size_t length = 1;
    if ((first & 0xE0) == 0xC0) {
        length = 2;
    } else if ((first & 0xF0) == 0xE0) {
        length = 3;
    } else if ((first & 0xF8) == 0xF0) {
        length = 4;
    }
    if (length > 1 && followers + 1 < length) {
        text.resize(lead - 1);
    }
}

std::string CutCharacters(const std::string& text, int limit) {
    int count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            // A lead or ASCII byte starts character count+1, so the cut falls before it. A limit
            // of 0 gives an empty text, and a negative limit gives the whole text.
            if (count == limit) {
                return text.substr(0, i);
            }
            ++count;
        }
    }
    return text;
}

}  // namespace quarnel::platform
