// File: windows_1251_ssse3.cpp
// windows-1251 sixteen bytes at a time. Blocks of ASCII and А..я are
// decoded at once; a block with any other upper byte goes through the table.
#include "parser/windows_1251.h"

#if defined(KALVORN_X86_PATHS)

#include <tmmintrin.h>

namespace kalvorn::windows_1251 {

namespace {

// А..я are the bytes C0..FF, U+0410..U+044F: lead D0 below F0 and D1 from
// it, then 80 | ((byte + 0x10) & 0x3F). The lanes below rely on that run.
constexpr bool cyrillic_run_holds() {
    for (unsigned b = 0xC0; b <= 0xFF; ++b) {
        const internal::Utf8Form form = internal::utf8_forms[b];
        const unsigned lead = b < 0xF0 ? 0xD0 : 0xD1;
        const unsigned second = 0x80 | ((b + 0x10) & 0x3F);
        if (form.length != 2 || form.bytes != (lead | second << 8)) return false;
    }
    return true;
}
static_assert(cyrillic_run_holds());

// For each mask of which of 8 characters are two-byte ones: the shuffle
// that packs their (byte, byte) lanes into UTF-8, and the packed length.
struct PackShuffles {
    alignas(16) std::array<std::array<std::uint8_t, 16>, 256> order{};
    std::array<std::uint8_t, 256> length{};

    constexpr PackShuffles() {
        for (std::size_t mask = 0; mask < 256; ++mask) {
            std::size_t n = 0;
            for (std::size_t k = 0; k < 8; ++k) {
                order[mask][n++] = static_cast<std::uint8_t>(2 * k);
                if (mask >> k & 1) order[mask][n++] = static_cast<std::uint8_t>(2 * k + 1);
            }
            length[mask] = static_cast<std::uint8_t>(n);
            for (; n < 16; ++n) order[mask][n] = 0x80;  // a zero byte
        }
    }
};

constexpr PackShuffles pack_shuffles{};

// Writes the kept bytes of 8 (byte, byte) lanes at `dst`, 16 bytes wide.
[[gnu::target("ssse3")]] inline char* pack_pairs(char* dst, __m128i pairs, unsigned mask) noexcept {
    const __m128i order = _mm_load_si128(reinterpret_cast<const __m128i*>(pack_shuffles.order[mask].data()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_shuffle_epi8(pairs, order));
    return dst + pack_shuffles.length[mask];
}

}  // namespace

[[gnu::target("ssse3")]] std::size_t internal::write_ssse3(std::string_view bytes, const char* readable_end,
                                                          char* const out) noexcept {
    char* dst = out;
    const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    const std::size_t readable = static_cast<std::size_t>(readable_end - bytes.data());
    std::size_t i = 0;
    // Whole blocks, and a last piece as one more block where 16 bytes can
    // be read; the lanes past the piece have clear masks, one byte each, so
    // whatever they write lies past the kept size.
    for (; i < n && readable - i >= 16; i += 16) {
        const std::size_t count = n - i < 16 ? n - i : 16;
        const unsigned valid = count == 16 ? 0xFFFF : (1u << count) - 1;
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v)) & valid;
        if (high == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
            dst += count;
            continue;
        }
        // Signed compares: 80..BF are below -64.
        if ((static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(-64)))) & valid) != 0) {
            for (std::size_t k = 0; k < count; ++k) internal::put(dst, src[i + k]);
            continue;
        }
        // (first, second) byte lanes; F0..FF are above -17.
        const __m128i is_high = _mm_cmplt_epi8(v, _mm_setzero_si128());
        const __m128i lead = _mm_sub_epi8(_mm_set1_epi8(static_cast<char>(0xD0)), _mm_cmpgt_epi8(v, _mm_set1_epi8(-17)));
        const __m128i first = _mm_or_si128(_mm_and_si128(is_high, lead), _mm_andnot_si128(is_high, v));
        const __m128i second = _mm_or_si128(_mm_and_si128(_mm_add_epi8(v, _mm_set1_epi8(0x10)), _mm_set1_epi8(0x3F)),
                                            _mm_set1_epi8(static_cast<char>(0x80)));
        char* const start = dst;
        dst = pack_pairs(dst, _mm_unpacklo_epi8(first, second), high & 0xFF);
        dst = pack_pairs(dst, _mm_unpackhi_epi8(first, second), high >> 8);
        dst = start + count + (pack_shuffles.length[high & 0xFF] - 8) + (pack_shuffles.length[high >> 8] - 8);
    }
    if (i < n) dst += write_scalar(bytes.substr(i), readable_end, dst);
    return static_cast<std::size_t>(dst - out);
}

}  // namespace kalvorn::windows_1251

#endif
