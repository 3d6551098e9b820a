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

// The (first, second) byte lanes of the UTF-8 forms of a block of ASCII and
// А..я: characters 0..7 in `low`, 8..15 in `high`.
struct Lanes {
    __m128i low, high;
};

[[gnu::target("ssse3")]] inline Lanes cyrillic_lanes(__m128i v) noexcept {
    // Signed compares: 80..FF are below zero, F0..FF above -17.
    const __m128i is_high = _mm_cmplt_epi8(v, _mm_setzero_si128());
    const __m128i lead = _mm_sub_epi8(_mm_set1_epi8(static_cast<char>(0xD0)), _mm_cmpgt_epi8(v, _mm_set1_epi8(-17)));
    const __m128i first = _mm_or_si128(_mm_and_si128(is_high, lead), _mm_andnot_si128(is_high, v));
    const __m128i second = _mm_or_si128(_mm_and_si128(_mm_add_epi8(v, _mm_set1_epi8(0x10)), _mm_set1_epi8(0x3F)),
                                        _mm_set1_epi8(static_cast<char>(0x80)));
    return {_mm_unpacklo_epi8(first, second), _mm_unpackhi_epi8(first, second)};
}

// Which bytes of the block are upper bytes other than А..я (80..BF, below
// -64 as signed).
[[gnu::target("ssse3")]] inline unsigned other_upper(__m128i v) noexcept {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(-64))));
}

}  // namespace

[[gnu::target("ssse3")]] std::size_t internal::write_ssse3(std::string_view bytes, const char* readable_end,
                                                          char* const out) noexcept {
    char* dst = out;
    const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
        if (high == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
            dst += 16;
        } else if (other_upper(v) != 0) {
            for (std::size_t k = 0; k < 16; ++k) internal::put(dst, src[i + k]);
        } else {
            const Lanes lanes = cyrillic_lanes(v);
            dst = pack_pairs(dst, lanes.low, high & 0xFF);
            dst = pack_pairs(dst, lanes.high, high >> 8);
        }
    }
    const std::size_t rest = n - i;
    if (rest == 0) return static_cast<std::size_t>(dst - out);
    // The last piece as one more block where 16 bytes can be read there:
    // lanes past the piece have clear mask bits, one byte each, so what
    // they write lies past the kept size.
    if (readable_end - reinterpret_cast<const char*>(src + i) < 16) {
        return static_cast<std::size_t>(dst - out) + write_scalar(bytes.substr(i), readable_end, dst);
    }
    const unsigned valid = (1u << rest) - 1;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v)) & valid;
    if (high == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
        return static_cast<std::size_t>(dst - out) + rest;
    }
    if ((other_upper(v) & valid) != 0) {
        for (std::size_t k = i; k < n; ++k) internal::put(dst, src[k]);
        return static_cast<std::size_t>(dst - out);
    }
    const Lanes lanes = cyrillic_lanes(v);
    // Each two-byte character adds one byte to the piece's length.
    const auto extra = [](unsigned mask) { return pack_shuffles.length[mask] - 8u; };
    if (rest <= 8) {
        (void)pack_pairs(dst, lanes.low, high);
        return static_cast<std::size_t>(dst - out) + rest + extra(high);
    }
    dst = pack_pairs(dst, lanes.low, high & 0xFF);
    (void)pack_pairs(dst, lanes.high, high >> 8);
    return static_cast<std::size_t>(dst - out) + (rest - 8) + extra(high >> 8);
}

}  // namespace kalvorn::windows_1251

#endif
