// File: decoder.cpp
#include "parser/decoder.h"

#include <array>

#include "parser/utf8.h"

namespace kalvorn {

namespace {

constexpr bool starts_with(std::string_view s, std::string_view prefix) noexcept {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";
constexpr std::string_view utf16le_bom = "\xFF\xFE";
constexpr std::string_view utf16be_bom = "\xFE\xFF";

// Caps how many characters, or bytes for windows-1251, the plausibility checks examine.
constexpr std::size_t plausibility_window = 20480;

// Printable ASCII, tab, LF, FF and CR are plausible, as is any code point from U+0400 up. Other
// controls and U+007F..U+03FF count against the text.
constexpr bool is_plausible_char(char32_t cp) noexcept {
    return (cp >= 0x20 && cp <= 0x7E) || cp == 0x09 || cp == 0x0A || cp == 0x0C || cp == 0x0D ||
           cp >= 0x400;
}

// Whether each windows-1251 byte's character is plausible.
constexpr std::array<bool, 256> plausible_windows_1251 = [] {
    // Built at compile time, so the windows-1251 check is one table lookup per byte.
    std::array<bool, 256> plausible{};
    for (std::size_t b = 0; b < 256; ++b)
        plausible[b] = is_plausible_char(windows_1251::code_point(static_cast<unsigned char>(b)));
    return plausible;
}();

// examined <= 20480, so the product cannot overflow even in 32 bits.
constexpr bool passes(std::size_t plausible, std::size_t examined) noexcept {
    // Needs more than 95 percent, with integer division. 96 of 100 passes, but 191 of 200 gives 95
    // and fails. Nothing examined fails.
    return examined != 0 && plausible * 100 / examined > 95;
}

}  // namespace

// An empty input is blank too, since the loop never runs.
bool is_blank_input(std::string_view bytes) noexcept {
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c != 0x09 && c != 0x0A && c != 0x0C && c != 0x0D && c != 0x20) return false;
    }
    return true;
}

bool decode_utf16(std::string_view bytes, bool big_endian, std::string& out) {
    // An odd byte count cannot be UTF-16.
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
            utf8::append(out, u);
            continue;
        }
        // A low surrogate with no high one before it fails, and so does a high surrogate in the
        // last unit.
        if (u > 0xDBFF || i + 1 >= units) return false;
        const char32_t t = unit(i + 1);
        if (t < 0xDC00 || t > 0xDFFF) return false;
        // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        utf8::append(out, 0x10000 + ((u - 0xD800) << 10) + (t - 0xDC00));
        ++i;
    }
    return true;
}

bool is_plausible_text(std::string_view text) noexcept {
    std::size_t examined = 0, plausible = 0, pos = 0;
    while (examined < plausibility_window && pos < text.size()) {
        // Decoded text is well-formed; were it not, a malformed byte would
        // count as the U+FFFD a decoder writes for it.
        const utf8::Sequence s = utf8::decode(text, pos);
        pos += s.length != 0 ? s.length : 1;
        ++examined;
        if (is_plausible_char(s.length != 0 ? s.value : 0xFFFD)) ++plausible;
    }
    return passes(plausible, examined);
}

bool is_plausible_windows_1251(std::string_view bytes) noexcept {
    const std::string_view window = bytes.substr(0, plausibility_window);
    std::size_t plausible = 0;
    for (const char ch : window) plausible += plausible_windows_1251[static_cast<unsigned char>(ch)];
    return passes(plausible, window.size());
}

std::optional<StatementErrorKind> decode_input(std::string_view input, InputText& out) {
    // Blank input is rejected before any mark is stripped.
    if (is_blank_input(input)) return StatementErrorKind::Empty;
    std::string_view rest = starts_with(input, utf8_bom) ? input.substr(utf8_bom.size()) : input;
    if (utf8::validate(rest)) {
        // The result views the caller's input, so the input must outlive out.
        out.bytes = rest;
        out.encoding = TextEncoding::Utf8;
        out.utf8_input = true;
        return std::nullopt;
    }
    // UTF-16 input also ends with encoding Utf8, but only valid UTF-8 input sets this flag.
    out.utf8_input = false;
    if (starts_with(rest, utf8_bom)) {
        // UTF-8 by its mark, but the bytes after the mark are not UTF-8.
        return StatementErrorKind::NotStatement;
    }
    if (starts_with(rest, utf16le_bom) || starts_with(rest, utf16be_bom)) {
        const bool big_endian = rest[0] == '\xFE';
        if (!decode_utf16(rest.substr(2), big_endian, out.decoded)) return StatementErrorKind::NotStatement;
        if (!is_plausible_text(out.decoded)) return StatementErrorKind::NotStatement;
        // This view points into out.decoded and stays valid only while that string is unchanged.
        out.bytes = out.decoded;
        out.encoding = TextEncoding::Utf8;
        return std::nullopt;
    }
    // With no mark and no valid UTF-8, the bytes are taken as windows-1251 only if enough of them
    // map to plausible characters.
    if (!is_plausible_windows_1251(rest)) return StatementErrorKind::NotStatement;
    out.bytes = rest;
    out.encoding = TextEncoding::Windows1251;
    return std::nullopt;
}

}  // namespace kalvorn
