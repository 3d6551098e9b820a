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

std::string_view trim_start(std::string_view text) noexcept;
std::string_view trim_end(std::string_view text) noexcept;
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
