// File: windows_1251.h
// windows-1251 by the WHATWG index, in which every byte has a character.
// The characters of the upper 128 bytes are one array; the UTF-8 forms of
// all 256 bytes are derived from it at compile time, and so is whatever
// else needs them (the plausibility test's set). The scalar path is here,
// the SSSE3 one in its own file, chosen in simd.cpp. `LineArena` holds the
// decoded lines of a windows-1251 statement.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "parser/simd.h"
#include "parser/utf8.h"

namespace kalvorn {

namespace windows_1251 {

// Bytes 0x80..0xFF as the WHATWG index gives them; 0x98 is U+0098 there.
inline constexpr std::array<char16_t, 128> upper_characters = {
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
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// The character of byte `b`; the lower half is ASCII.
constexpr char32_t code_point(unsigned char b) noexcept {
    return b < 0x80 ? char32_t{b} : char32_t{upper_characters[b - 0x80]};
}

// Appends the UTF-8 decoding of `bytes`.
void decode(std::string_view bytes, std::string& out);

namespace internal {

// A byte's UTF-8 form packed little end first, so that one four-byte store
// writes it, and its length.
struct Utf8Form {
    std::uint32_t bytes;
    std::uint8_t length;
};

inline constexpr std::array<Utf8Form, 256> utf8_forms = [] {
    std::array<Utf8Form, 256> forms{};
    for (std::size_t b = 0; b < 256; ++b) {
        char buf[utf8::max_sequence_length] = {};
        const std::size_t length = utf8::encode(code_point(static_cast<unsigned char>(b)), buf);
        std::uint32_t packed = 0;
        for (std::size_t k = 0; k < length; ++k) packed |= std::uint32_t{static_cast<unsigned char>(buf[k])} << (8 * k);
        forms[b] = {packed, static_cast<std::uint8_t>(length)};
    }
    return forms;
}();

// Writes byte `b`'s form at `dst`, four bytes wide, and moves past it.
inline void put(char*& dst, unsigned char b) noexcept {
    const std::uint32_t v = utf8_forms[b].bytes;
    const unsigned char packed[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                     static_cast<unsigned char>(v >> 16), 0};
    std::memcpy(dst, packed, 4);
    dst += utf8_forms[b].length;
}

// Every character lies below U+10000: at most three bytes a byte.
inline constexpr std::size_t max_utf8_length = 3;

// Room past the decoded text that the writers' wide stores may touch.
inline constexpr std::size_t store_slack = 32;

// A writer puts the decoding of `bytes` at `out`, which has `store_slack`
// bytes of room past the decoded size, and gives that size. It may read up
// to `readable_end` (at or past the end of `bytes`); what lies past `bytes`
// is decoded into the slack and left out of the size.
using Writer = std::size_t (*)(std::string_view bytes, const char* readable_end, char* out) noexcept;

std::size_t write_scalar(std::string_view bytes, const char* readable_end, char* out) noexcept;
#if defined(KALVORN_X86_PATHS)
std::size_t write_ssse3(std::string_view bytes, const char* readable_end, char* out) noexcept;
#endif

// The fastest writer this processor runs.
Writer writer() noexcept;

struct NamedWriter {
    const char* name;
    Writer write;
};
// Every writer this processor runs, the scalar one first.
std::vector<NamedWriter> writers();

}  // namespace internal

}  // namespace windows_1251

// Decoded lines of windows-1251 text, kept where views of them stay valid
// until `reset`, which keeps the room for the next lines.
class LineArena {
public:
    // `bytes` may lie inside `within`, which may then be read past their end.
    std::string_view decode_windows_1251(std::string_view bytes, std::string_view within = {});
    void reset() noexcept;

private:
    static constexpr std::size_t block_size = 64 * 1024;
    // Lines up to this long take the inline road.
    static constexpr std::size_t short_line = 4096;
    struct Block {
        std::unique_ptr<char[]> data;
        std::size_t size;
    };
    // Room for the decoding of `size` bytes, in a further block.
    char* room_for(std::size_t size);

    std::vector<Block> blocks_;
    std::size_t current_ = 0;  // the block being filled, when there is one
    char* free_ = nullptr;     // its free room
    char* end_ = nullptr;
    windows_1251::internal::Writer write_ = windows_1251::internal::writer();
};

// Inline: it runs once for every line of a windows-1251 statement.
inline std::string_view LineArena::decode_windows_1251(std::string_view bytes, std::string_view within) {
    using namespace windows_1251::internal;
    const std::size_t n = bytes.size();
    // Room for the worst case, so one pass does.
    char* dst = free_;
    if (n > short_line || static_cast<std::size_t>(end_ - free_) < n * max_utf8_length + store_slack) dst = room_for(n);
    const char* readable_end = bytes.data() + n;
    const auto address = [](const char* p) { return reinterpret_cast<std::uintptr_t>(p); };
    if (address(within.data()) <= address(bytes.data()) && address(within.data() + within.size()) >= address(readable_end))
        readable_end = within.data() + within.size();
    const std::size_t size = write_(bytes, readable_end, dst);
    free_ = dst + size;
    return {dst, size};
}

}  // namespace kalvorn
