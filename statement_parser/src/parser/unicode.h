// File: unicode.h
// The few Unicode facts the core needs: the White_Space property with UTF-8
// trimming, reading one code point from UTF-8, and debug quoting of a text
// (the escape set is generated from the Unicode 16.0 character database).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kalvorn {

// True for the code points with the Unicode White_Space property.
bool is_white_space(char32_t cp) noexcept;

// One code point read from UTF-8. `length` is 0 only at the end of the text.
// A byte that starts no valid sequence reads as U+FFFD of length 1, so a
// scan always advances.
struct CodePoint {
    char32_t value;
    std::size_t length;
};
CodePoint decode_utf8_at(std::string_view text, std::size_t pos) noexcept;

// The length of the White_Space run that starts at `pos`, in bytes.
std::size_t white_space_prefix(std::string_view text, std::size_t pos = 0) noexcept;

namespace internal {
std::string_view trim_start_slow(std::string_view text) noexcept;
std::string_view trim_end_slow(std::string_view text) noexcept;

// A byte that can neither be nor end a White_Space character: printable
// ASCII, and the lead bytes of two-byte sequences other than C2.
constexpr bool is_plain_edge_byte(unsigned char c) noexcept {
    return (c > 0x20 && c < 0x7F) || (c >= 0xC3 && c <= 0xDF);
}
}  // namespace internal

// Most texts begin and end with a letter or digit: those return at once.
inline std::string_view trim_start(std::string_view text) noexcept {
    if (!text.empty() && internal::is_plain_edge_byte(static_cast<unsigned char>(text.front()))) return text;
    return internal::trim_start_slow(text);
}
inline std::string_view trim_end(std::string_view text) noexcept {
    const std::size_t n = text.size();
    if (n != 0) {
        const auto last = static_cast<unsigned char>(text[n - 1]);
        if (last > 0x20 && last < 0x7F) return text;
        // A two-byte character led by C3..DF, as every Cyrillic letter is.
        if (n >= 2 && last >= 0x80 && last <= 0xBF && internal::is_plain_edge_byte(static_cast<unsigned char>(text[n - 2])) &&
            static_cast<unsigned char>(text[n - 2]) >= 0xC3) {
            return text;
        }
    }
    return internal::trim_end_slow(text);
}
inline std::string_view trim(std::string_view text) noexcept { return trim_start(trim_end(text)); }

// True for the characters that debug quoting writes as \u{...}:
// Grapheme_Extend, and the general categories Cc Cf Cs Co Cn Zl Zp Zs but
// for U+0020.
bool needs_unicode_escape(char32_t cp) noexcept;

// Appends `text` between double quotes, escaping \ " NUL TAB LF CR with a
// backslash and every character of the escape set as \u{hex}.
void append_debug_quoted(std::string& out, std::string_view text);
std::string debug_quoted(std::string_view text);

}  // namespace kalvorn
