// File: utf8_sse2.cpp
// UTF-8 validation sixteen bytes at a time. Blocks of ASCII and two-byte
// sequences (all of Cyrillic) are judged at once; any other block goes
// through the reference decoder from its last sequence boundary.
#include "parser/utf8.h"

#if defined(KALVORN_X86_PATHS)

#include <cstdint>

#include <emmintrin.h>

namespace kalvorn::utf8 {

namespace {

// Validates from `i`, a sequence boundary, one sequence at a time, until at
// least `stop`; gives the boundary reached, or npos at a malformed one.
std::size_t validate_from(std::string_view text, std::size_t i, std::size_t stop) noexcept {
    while (i < stop) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = decode(text, i).length;
        if (length == 0) return std::string_view::npos;
        i += length;
    }
    return i;
}

// Which bytes are leads C2..DF, and which continuation bytes 80..BF; as
// signed bytes these are -62..-33 and -128..-65.
[[gnu::target("sse2")]] inline std::uint32_t lead_mask(__m128i v) noexcept {
    const __m128i above = _mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(0xC1)));
    const __m128i below = _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(0xE0)));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_and_si128(above, below)));
}

[[gnu::target("sse2")]] inline std::uint32_t cont_mask(__m128i v) noexcept {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(0xC0)))));
}

}  // namespace

[[gnu::target("sse2")]] bool internal::validate_sse2(std::string_view text) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    // Every lead C2..DF must be followed by a continuation byte and every
    // continuation byte preceded by such a lead. `carry` is set when the
    // previous block ended with a lead.
    std::uint32_t carry = 0;
    // Two blocks at a time, their masks joined into 32 bits; the shift
    // drops the second block's last lead, which becomes the carry.
    while (i + 32 <= n) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16));
        const std::uint32_t high = static_cast<std::uint32_t>(_mm_movemask_epi8(a)) |
                                   static_cast<std::uint32_t>(_mm_movemask_epi8(b)) << 16;
        if ((high | carry) == 0) {
            i += 32;
            continue;
        }
        const std::uint32_t lead = lead_mask(a) | lead_mask(b) << 16;
        const std::uint32_t cont = cont_mask(a) | cont_mask(b) << 16;
        if ((lead | cont) == high && ((lead << 1) | carry) == cont) {
            carry = lead >> 31;
            i += 32;
            continue;
        }
        i = validate_from(text, i - carry, i + 32);
        if (i == std::string_view::npos) return false;
        carry = 0;
    }
    while (i + 16 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const auto high = static_cast<std::uint32_t>(_mm_movemask_epi8(v));
        if ((high | carry) == 0) {
            i += 16;
            continue;
        }
        const std::uint32_t lead = lead_mask(v);
        const std::uint32_t cont = cont_mask(v);
        if ((lead | cont) == high && (((lead << 1) | carry) & 0xFFFF) == cont) {
            carry = lead >> 15;
            i += 16;
            continue;
        }
        // Longer sequences or a fault: from the last boundary, through this block.
        i = validate_from(text, i - carry, i + 16);
        if (i == std::string_view::npos) return false;
        carry = 0;
    }
    return validate_from(text, i - carry, n) != std::string_view::npos;
}

}  // namespace kalvorn::utf8

#endif
