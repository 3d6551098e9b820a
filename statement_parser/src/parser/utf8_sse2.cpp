// File: utf8_sse2.cpp
// UTF-8 validation sixteen bytes at a time. Blocks of ASCII and two-byte
// sequences (all of Cyrillic) are judged at once; any other block goes
// through the reference decoder from its last sequence boundary.
#include "parser/utf8.h"

#if defined(KALVORN_X86_PATHS)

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

}  // namespace

[[gnu::target("sse2")]] bool internal::validate_sse2(std::string_view text) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    // Every lead C2..DF must be followed by a continuation byte and every
    // continuation byte preceded by such a lead. `carry` is set when the
    // previous block ended with a lead.
    unsigned carry = 0;
    const __m128i lead_low = _mm_set1_epi8(static_cast<char>(0xC1));
    const __m128i lead_high = _mm_set1_epi8(static_cast<char>(0xE0));
    const __m128i cont_high = _mm_set1_epi8(static_cast<char>(0xC0));
    while (i + 16 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
        if ((high | carry) == 0) {
            i += 16;
            continue;
        }
        // Signed compares: 80..BF are -128..-65, C2..DF are -62..-33.
        const __m128i is_lead = _mm_and_si128(_mm_cmpgt_epi8(v, lead_low), _mm_cmplt_epi8(v, lead_high));
        const __m128i is_cont = _mm_cmplt_epi8(v, cont_high);
        const auto lead = static_cast<unsigned>(_mm_movemask_epi8(is_lead));
        const auto cont = static_cast<unsigned>(_mm_movemask_epi8(is_cont));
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
