// File: utf8.h
// UTF-8 as the Unicode Standard defines it: the one encoder, the one decoder
// of a sequence, and the validation of a whole text. The scalar forms here
// are the reference; `validate` runs the fastest path the processor has
// (chosen in simd.cpp), and each path lives in a file of its own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "parser/simd.h"

namespace kalvorn::utf8 {

inline constexpr std::size_t max_sequence_length = 4;

// Writes the UTF-8 form of `cp` at `out` and gives its length, 1 to 4.
// `cp` is a Unicode scalar value: at most U+10FFFF and no surrogate.
constexpr std::size_t encode(char32_t cp, char* out) noexcept {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

// Appends the UTF-8 form of the scalar value `cp`.
void append(std::string& out, char32_t cp);

// A sequence read from a text: its code point and its length in bytes.
// The length is 0 when no well-formed sequence starts there.
struct Sequence {
    char32_t value;
    std::size_t length;
};

// Reads the sequence at `pos` (< text.size()). Well-formed means the
// Standard's table of byte ranges: shortest forms only, no surrogates,
// nothing above U+10FFFF; a sequence cut short by the end is malformed.
constexpr Sequence decode(std::string_view text, std::size_t pos) noexcept {
    const std::size_t n = text.size();
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned b0 = byte(pos);
    if (b0 < 0x80) return {b0, 1};
    // Two bytes, the commonest after one (Cyrillic, Latin letters with
    // marks), on a road of its own.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (n - pos < 2) return {0, 0};
        const unsigned b1 = byte(pos + 1);
        if ((b1 & 0xC0) != 0x80) return {0, 0};
        return {(b0 & 0x1F) << 6 | (b1 & 0x3F), 2};
    }
    // The length, the bits of the lead, and the range of the second byte.
    std::size_t length;
    char32_t value;
    unsigned low = 0x80, high = 0xBF;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        value = b0 & 0x0F;
        if (b0 == 0xE0) low = 0xA0;   // below: overlong
        if (b0 == 0xED) high = 0x9F;  // above: surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        value = b0 & 0x07;
        if (b0 == 0xF0) low = 0x90;   // below: overlong
        if (b0 == 0xF4) high = 0x8F;  // above: past U+10FFFF
    } else {
        return {0, 0};  // a continuation byte, C0, C1 or F5..FF
    }
    if (n - pos < length) return {0, 0};
    const unsigned b1 = byte(pos + 1);
    if (b1 < low || b1 > high) return {0, 0};
    value = value << 6 | (b1 & 0x3F);
    for (std::size_t k = 2; k < length; ++k) {
        const unsigned b = byte(pos + k);
        if ((b & 0xC0) != 0x80) return {0, 0};
        value = value << 6 | (b & 0x3F);
    }
    return {value, length};
}

// What a text holds as code points: how many, and the largest of them (0
// for an empty text). `well_formed` is false, and the rest 0, when the
// text is not well-formed UTF-8.
struct Extent {
    bool well_formed;
    std::size_t code_points;
    char32_t largest;
};

constexpr Extent measure(std::string_view text) noexcept {
    std::size_t count = 0;
    char32_t largest = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        const Sequence s = decode(text, i);
        if (s.length == 0) return {false, 0, 0};
        if (s.value > largest) largest = s.value;
        i += s.length;
    }
    return {true, count, largest};
}

// Writes the code points of the text at `out`, one unit each, and tells
// what it wrote; at a malformed sequence it stops, `well_formed` false.
// `out` has room for as many units as the text has bytes, or as measure()
// counted; a code point too large for a Unit (as measure() tells) is cut
// to its low bits. Units of 1, 2 and 4 bytes are UCS-1, UCS-2 and UCS-4.
template <class Unit>
constexpr Extent write_units(std::string_view text, Unit* out) noexcept {
    std::size_t count = 0;
    char32_t largest = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        const Sequence s = decode(text, i);
        if (s.length == 0) return {false, count, largest};
        if (s.value > largest) largest = s.value;
        out[count] = static_cast<Unit>(s.value);
        i += s.length;
    }
    return {true, count, largest};
}

// True when the whole text is well-formed UTF-8.
bool validate(std::string_view text) noexcept;

namespace internal {

// The byte-at-a-time reference.
bool validate_scalar(std::string_view text) noexcept;
#if defined(KALVORN_X86_PATHS)
// Sixteen bytes at a time, for processors with SSE2.
bool validate_sse2(std::string_view text) noexcept;
#endif

struct Validator {
    const char* name;
    bool (*validate)(std::string_view) noexcept;
};
// Every validation path this processor runs, the reference first.
std::vector<Validator> validators();

}  // namespace internal

}  // namespace kalvorn::utf8
