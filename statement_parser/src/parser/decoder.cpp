// File: decoder.cpp
#include "parser/decoder.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>  // the UTF-8 check's 16-byte blocks
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <tmmintrin.h>  // windows-1251 blocks, where the processor has SSSE3
#endif

#include "parser/internal_error.h"
#include "parser/unicode.h"

namespace kalvorn {

namespace {

constexpr std::uint64_t high_bits = 0x8080808080808080ull;

std::uint64_t load8(const unsigned char* p) noexcept {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The length of the valid UTF-8 sequence at p (n bytes available), or 0.
std::size_t utf8_sequence_length(const unsigned char* p, std::size_t n) noexcept {
    const unsigned b0 = p[0];
    const auto cont = [&](std::size_t i) { return i < n && (p[i] & 0xC0) == 0x80; };
    if (b0 < 0x80) return 1;
    if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (n < 2) return 0;
        const unsigned b1 = p[1];
        // E0 needs A0..BF (no overlong forms), ED needs 80..9F (no surrogates).
        const unsigned lo = b0 == 0xE0 ? 0xA0 : 0x80;
        const unsigned hi = b0 == 0xED ? 0x9F : 0xBF;
        return (b1 >= lo && b1 <= hi && cont(2)) ? 3 : 0;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (n < 2) return 0;
        const unsigned b1 = p[1];
        // F0 needs 90..BF (no overlong forms), F4 needs 80..8F (at most U+10FFFF).
        const unsigned lo = b0 == 0xF0 ? 0x90 : 0x80;
        const unsigned hi = b0 == 0xF4 ? 0x8F : 0xBF;
        return (b1 >= lo && b1 <= hi && cont(2) && cont(3)) ? 4 : 0;
    }
    return 0;
}

// windows-1251 bytes 0x80..0xFF, as the WHATWG index gives them (0x98 maps
// to U+0098 there).
constexpr std::array<char16_t, 128> windows_1251_high = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,};

void append_utf8(std::string& out, char32_t cp) {
    char buf[4];
    std::size_t n;
    if (cp < 0x80) {
        buf[0] = static_cast<char>(cp);
        n = 1;
    } else if (cp < 0x800) {
        buf[0] = static_cast<char>(0xC0 | (cp >> 6));
        buf[1] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 2;
    } else if (cp < 0x10000) {
        buf[0] = static_cast<char>(0xE0 | (cp >> 12));
        buf[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        buf[2] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 3;
    } else {
        buf[0] = static_cast<char>(0xF0 | (cp >> 18));
        buf[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        buf[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        buf[3] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 4;
    }
    out.append(buf, n);
}

// The UTF-8 form of every windows-1251 byte, packed little end first into
// a word so that one four-byte store writes it, with its length.
struct Windows1251Table {
    std::array<std::uint32_t, 256> bytes{};
    std::array<std::uint8_t, 256> length{};

    constexpr Windows1251Table() {
        for (std::size_t i = 0; i < 256; ++i) {
            const std::uint32_t cp = i < 0x80 ? static_cast<std::uint32_t>(i) : windows_1251_high[i - 0x80];
            // Every character of the code page lies below U+10000.
            if (cp < 0x80) {
                bytes[i] = cp;
                length[i] = 1;
            } else if (cp < 0x800) {
                bytes[i] = (0xC0 | (cp >> 6)) | (0x80 | (cp & 0x3F)) << 8;
                length[i] = 2;
            } else {
                bytes[i] = (0xE0 | (cp >> 12)) | (0x80 | ((cp >> 6) & 0x3F)) << 8 | (0x80 | (cp & 0x3F)) << 16;
                length[i] = 3;
            }
        }
    }
};

constexpr Windows1251Table windows_1251_table{};

void store_le32(char* dst, std::uint32_t v) noexcept {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    std::memcpy(dst, b, 4);
}

constexpr bool starts_with(std::string_view s, std::string_view prefix) noexcept {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";
constexpr std::string_view utf16le_bom = "\xFF\xFE";
constexpr std::string_view utf16be_bom = "\xFE\xFF";

constexpr std::size_t plausibility_window = 20480;

bool is_plausible_char(char32_t cp) noexcept {
    return (cp >= 0x20 && cp <= 0x7E) || cp == 0x09 || cp == 0x0A || cp == 0x0C || cp == 0x0D ||
           cp >= 0x400;
}

}  // namespace

bool is_blank_input(std::string_view bytes) noexcept {
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c != 0x09 && c != 0x0A && c != 0x0C && c != 0x0D && c != 0x20) return false;
    }
    return true;
}

namespace internal {

bool is_valid_utf8_scalar(std::string_view bytes) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const std::size_t len = utf8_sequence_length(p + i, n - i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

}  // namespace internal

namespace {

// Validates from `i`, a sequence boundary, one sequence at a time, until
// at least `stop`; gives the boundary reached, or npos when invalid.
std::size_t validate_scalar(const unsigned char* p, std::size_t n, std::size_t i, std::size_t stop) noexcept {
    while (i < stop) {
        const unsigned c = p[i];
        if (c < 0x80) {
            ++i;
        } else if (c >= 0xC2 && c <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
            i += 2;
        } else {
            const std::size_t len = utf8_sequence_length(p + i, n - i);
            if (len == 0) return std::string_view::npos;
            i += len;
        }
    }
    return i;
}

}  // namespace

#if defined(__SSE2__)

bool is_valid_utf8(std::string_view bytes) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    // Blocks of 16 bytes holding only ASCII and two-byte sequences (all of
    // Cyrillic) are checked at once: every lead C2..DF must be followed by a
    // continuation byte and every continuation byte preceded by a lead.
    // `carry` is set when the previous block ended with a lead.
    unsigned carry = 0;
    const __m128i lead_low = _mm_set1_epi8(static_cast<char>(0xC1));
    const __m128i lead_high = _mm_set1_epi8(static_cast<char>(0xE0));
    const __m128i cont_high = _mm_set1_epi8(static_cast<char>(0xC0));
    while (i + 16 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v));
        if (high == 0 && carry == 0) {
            i += 16;
            continue;
        }
        // Signed compares: 80..BF are -128..-65, C2..DF are -62..-33.
        const __m128i is_lead = _mm_and_si128(_mm_cmpgt_epi8(v, lead_low), _mm_cmplt_epi8(v, lead_high));
        const __m128i is_cont = _mm_cmplt_epi8(v, cont_high);
        const unsigned lead = static_cast<unsigned>(_mm_movemask_epi8(is_lead));
        const unsigned cont = static_cast<unsigned>(_mm_movemask_epi8(is_cont));
        if ((lead | cont) == high && (((lead << 1) | carry) & 0xFFFF) == cont) {
            carry = lead >> 15;
            i += 16;
            continue;
        }
        // Longer sequences or a fault: one sequence at a time from the last
        // boundary, through this block.
        i = validate_scalar(p, n, i - carry, i + 16);
        if (i == std::string_view::npos) return false;
        carry = 0;
    }
    return validate_scalar(p, n, i - carry, n) != std::string_view::npos;
}

#else

bool is_valid_utf8(std::string_view bytes) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // Runs of ASCII, 16 bytes at a time.
        if (i + 16 <= n && ((load8(p + i) | load8(p + i + 8)) & high_bits) == 0) {
            i += 16;
            continue;
        }
        i = validate_scalar(p, n, i, n - i > 16 ? i + 16 : n);
        if (i == std::string_view::npos) return false;
    }
    return true;
}

#endif

namespace {

std::size_t windows_1251_decoded_size(std::string_view bytes) noexcept {
    std::size_t size = 0;
    for (const char c : bytes) size += windows_1251_table.length[static_cast<unsigned char>(c)];
    return size;
}

// Room that the writers below need past the decoded text: their stores
// are four and sixteen bytes wide.
constexpr std::size_t store_slack = 16;

void put_windows_1251(char*& dst, unsigned char c) noexcept {
    store_le32(dst, windows_1251_table.bytes[c]);
    dst += windows_1251_table.length[c];
}

// Writes the decoding of `bytes` at `out`, which has `store_slack` bytes of
// room past the decoded size; gives that size.
std::size_t write_windows_1251_scalar(std::string_view bytes, char* const out) noexcept {
    char* dst = out;
    const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        if ((load8(src + i) & high_bits) == 0) {
            std::memcpy(dst, src + i, 8);
            dst += 8;
        } else {
            for (std::size_t k = 0; k < 8; ++k) put_windows_1251(dst, src[i + k]);
        }
    }
    for (; i < n; ++i) put_windows_1251(dst, src[i]);
    return static_cast<std::size_t>(dst - out);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define KALVORN_WINDOWS_1251_SSSE3 1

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

// The UTF-8 lanes of a block of ASCII and А..я (C0..FF, U+0410..U+044F:
// lead D0 below F0, D1 from it, then 80 | ((byte + 0x10) & 0x3F)), as
// (byte, byte) pairs: characters 0..7 in `low`, 8..15 in `high`.
struct CyrillicLanes {
    __m128i low, high;
};

[[gnu::target("ssse3")]] inline CyrillicLanes cyrillic_lanes(__m128i v) noexcept {
    // Signed compares: 80..FF are below zero, F0..FF above -17.
    const __m128i is_high = _mm_cmplt_epi8(v, _mm_setzero_si128());
    const __m128i lead = _mm_sub_epi8(_mm_set1_epi8(static_cast<char>(0xD0)), _mm_cmpgt_epi8(v, _mm_set1_epi8(-17)));
    const __m128i first = _mm_or_si128(_mm_and_si128(is_high, lead), _mm_andnot_si128(is_high, v));
    const __m128i second = _mm_or_si128(_mm_and_si128(_mm_add_epi8(v, _mm_set1_epi8(0x10)), _mm_set1_epi8(0x3F)),
                                        _mm_set1_epi8(static_cast<char>(0x80)));
    return {_mm_unpacklo_epi8(first, second), _mm_unpackhi_epi8(first, second)};
}

// Whether any of the `valid` bytes of the block is high but not А..я.
[[gnu::target("ssse3")]] inline bool has_other_high(__m128i v, unsigned valid) noexcept {
    return (static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(-64)))) & valid) != 0;
}

// Blocks of 16 bytes holding only ASCII and А..я are decoded at once, other
// blocks through the table. The last bytes are read as one more block when
// `readable_end` leaves 16 bytes to read; what lies past `bytes` is
// decoded into the slack and left out of the size.
[[gnu::target("ssse3")]] std::size_t write_windows_1251_ssse3(std::string_view bytes, const char* readable_end,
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
        } else if (has_other_high(v, 0xFFFF)) {
            for (std::size_t k = 0; k < 16; ++k) put_windows_1251(dst, src[i + k]);
        } else {
            const CyrillicLanes lanes = cyrillic_lanes(v);
            dst = pack_pairs(dst, lanes.low, high & 0xFF);
            dst = pack_pairs(dst, lanes.high, high >> 8);
        }
    }
    const std::size_t rest = n - i;
    if (rest == 0 || readable_end - bytes.data() - static_cast<std::ptrdiff_t>(i) < 16) {
        return static_cast<std::size_t>(dst - out) + write_windows_1251_scalar(bytes.substr(i), dst);
    }
    const unsigned valid = (1u << rest) - 1;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v)) & valid;
    if (high == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
        return static_cast<std::size_t>(dst - out) + rest;
    }
    if (has_other_high(v, valid)) {
        return static_cast<std::size_t>(dst - out) + write_windows_1251_scalar(bytes.substr(i), dst);
    }
    // Each character past `bytes` has a clear mask bit: one byte of slack.
    const CyrillicLanes lanes = cyrillic_lanes(v);
    const auto two_byte = [](unsigned mask) { return pack_shuffles.length[mask] - 8u; };
    if (rest <= 8) {
        (void)pack_pairs(dst, lanes.low, high);
        return static_cast<std::size_t>(dst - out) + rest + two_byte(high);
    }
    dst = pack_pairs(dst, lanes.low, high & 0xFF);
    (void)pack_pairs(dst, lanes.high, high >> 8);
    return static_cast<std::size_t>(dst - out) + (rest - 8) + two_byte(high >> 8);
}

const bool has_ssse3 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
}();
#endif

std::size_t write_windows_1251(std::string_view bytes, const char* readable_end, char* const out) noexcept {
#if defined(KALVORN_WINDOWS_1251_SSSE3)
    if (has_ssse3) return write_windows_1251_ssse3(bytes, readable_end, out);
#else
    (void)readable_end;
#endif
    return write_windows_1251_scalar(bytes, out);
}

}  // namespace

namespace {

// Appends the decoding of `bytes` to `out` through `write`, with the slack
// its stores need.
template <class Write>
void append_windows_1251(std::string_view bytes, std::string& out, Write write) {
    const std::size_t size = windows_1251_decoded_size(bytes);
    const std::size_t start = out.size();
    out.resize(start + size + store_slack);
    (void)write(out.data() + start);
    out.resize(start + size);
}

}  // namespace

void decode_windows_1251(std::string_view bytes, std::string& out) {
    append_windows_1251(bytes, out,
                        [&](char* dst) { return write_windows_1251(bytes, bytes.data() + bytes.size(), dst); });
}

namespace internal {
void decode_windows_1251_scalar(std::string_view bytes, std::string& out) {
    append_windows_1251(bytes, out, [&](char* dst) { return write_windows_1251_scalar(bytes, dst); });
}
}  // namespace internal

std::string_view LineArena::decode_windows_1251(std::string_view bytes, std::string_view within) {
    // Room for the worst case, three bytes a character, so one pass does.
    check(bytes.size() <= (SIZE_MAX - store_slack) / 3, "capacity overflow");
    const std::size_t need = bytes.size() * 3 + store_slack;
    while (current_ < blocks_.size() && blocks_[current_].size - used_ < need) {
        ++current_;
        used_ = 0;
    }
    if (current_ == blocks_.size()) {
        const std::size_t block = need > block_size ? need : block_size;
        blocks_.push_back(Block{std::make_unique_for_overwrite<char[]>(block), block});
        used_ = 0;
    }
    char* dst = blocks_[current_].data.get() + used_;
    const char* readable_end = bytes.data() + bytes.size();
    const auto address = [](const char* p) { return reinterpret_cast<std::uintptr_t>(p); };
    if (address(within.data()) <= address(bytes.data()) && address(within.data() + within.size()) >= address(readable_end))
        readable_end = within.data() + within.size();
    const std::size_t size = write_windows_1251(bytes, readable_end, dst);
    used_ += size;
    return {dst, size};
}

void LineArena::reset() noexcept {
    // Lines longer than a block got blocks of their own; drop those.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < blocks_.size(); ++i)
        if (blocks_[i].size == block_size) blocks_[kept++] = std::move(blocks_[i]);
    blocks_.resize(kept);
    current_ = 0;
    used_ = 0;
}

bool decode_utf16(std::string_view bytes, bool big_endian, std::string& out) {
    if (bytes.size() % 2 != 0) return false;
    // Every unit gives at most 3 bytes, and a pair of units 4.
    out.reserve(out.size() + bytes.size() / 2 * 3);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t units = bytes.size() / 2;
    const auto unit = [&](std::size_t i) -> char32_t {
        const unsigned a = p[2 * i], b = p[2 * i + 1];
        return big_endian ? (a << 8 | b) : (b << 8 | a);
    };
    for (std::size_t i = 0; i < units; ++i) {
        const char32_t u = unit(i);
        if (u < 0xD800 || u > 0xDFFF) {
            append_utf8(out, u);
            continue;
        }
        if (u > 0xDBFF || i + 1 >= units) return false;
        const char32_t t = unit(i + 1);
        if (t < 0xDC00 || t > 0xDFFF) return false;
        append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (t - 0xDC00));
        ++i;
    }
    return true;
}

bool is_plausible_text(std::string_view utf8) noexcept {
    std::size_t examined = 0, plausible = 0, pos = 0;
    while (examined < plausibility_window && pos < utf8.size()) {
        const CodePoint cp = decode_utf8_at(utf8, pos);
        pos += cp.length;
        ++examined;
        if (is_plausible_char(cp.value)) ++plausible;
    }
    if (examined == 0) return false;
    // examined <= 20480, so the product cannot overflow even in 32 bits.
    return plausible * 100 / examined > 95;
}

bool is_plausible_windows_1251(std::string_view bytes) noexcept {
    // The bytes whose characters lie in U+0080..U+03FF.
    static constexpr std::string_view high_implausible =
        "\x98\xA0\xA4\xA6\xA7\xA9\xAB\xAC\xAD\xAE\xB0\xB1\xB5\xB6\xB7\xBB";
    const std::string_view window = bytes.substr(0, plausibility_window);
    if (window.empty()) return false;
    std::size_t plausible = 0;
    for (const char ch : window) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80 ? is_plausible_char(c) : high_implausible.find(ch) == std::string_view::npos) ++plausible;
    }
    return plausible * 100 / window.size() > 95;
}

std::optional<StatementErrorKind> decode_input(std::string_view input, InputText& out) {
    if (is_blank_input(input)) return StatementErrorKind::Empty;
    std::string_view rest = starts_with(input, utf8_bom) ? input.substr(utf8_bom.size()) : input;
    if (is_valid_utf8(rest)) {
        out.bytes = rest;
        out.encoding = TextEncoding::Utf8;
        out.utf8_input = true;
        return std::nullopt;
    }
    out.utf8_input = false;
    if (starts_with(rest, utf8_bom)) {
        // UTF-8 by its mark, but the bytes after the mark are not UTF-8.
        return StatementErrorKind::NotStatement;
    }
    if (starts_with(rest, utf16le_bom) || starts_with(rest, utf16be_bom)) {
        const bool big_endian = rest[0] == '\xFE';
        if (!decode_utf16(rest.substr(2), big_endian, out.decoded)) return StatementErrorKind::NotStatement;
        if (!is_plausible_text(out.decoded)) return StatementErrorKind::NotStatement;
        out.bytes = out.decoded;
        out.encoding = TextEncoding::Utf8;
        return std::nullopt;
    }
    if (!is_plausible_windows_1251(rest)) return StatementErrorKind::NotStatement;
    out.bytes = rest;
    out.encoding = TextEncoding::Windows1251;
    return std::nullopt;
}

}  // namespace kalvorn
