// File: unicode.cpp
#include "parser/unicode.h"

#include "parser/utf8.h"

namespace kalvorn {

bool is_white_space(char32_t cp) noexcept {
    if (cp < 0x80) return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20;
    switch (cp) {
        case 0x85: case 0xA0: case 0x1680:
        case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

CodePoint decode_utf8_at(std::string_view text, std::size_t pos) noexcept {
    if (pos >= text.size()) return {0, 0};
    const utf8::Sequence s = utf8::decode(text, pos);
    if (s.length == 0) return {0xFFFD, 1};
    return {s.value, s.length};
}

namespace {

// Lead bytes of the UTF-8 forms of the non-ASCII White_Space characters:
// C2 (U+0085, U+00A0), E1 (U+1680), E2 (U+2000..U+205F), E3 (U+3000).
// Anything else, Cyrillic letters included, is no white space at a glance.
constexpr bool may_lead_white_space(unsigned char c) noexcept { return c == 0xC2 || (c >= 0xE1 && c <= 0xE3); }

constexpr bool is_ascii_white_space(unsigned char c) noexcept { return (c >= 0x09 && c <= 0x0D) || c == 0x20; }

}  // namespace

std::size_t white_space_prefix(std::string_view text, std::size_t pos) noexcept {
    std::size_t i = pos;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (!is_ascii_white_space(c)) break;
            ++i;
            continue;
        }
        if (!may_lead_white_space(c)) break;
        const CodePoint cp = decode_utf8_at(text, i);
        if (!is_white_space(cp.value)) break;
        i += cp.length;
    }
    return i - pos;
}

std::string_view internal::trim_start_slow(std::string_view text) noexcept {
    return text.substr(white_space_prefix(text));
}

std::string_view internal::trim_end_slow(std::string_view text) noexcept {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::size_t end = text.size();
    while (end > 0) {
        const unsigned char c = byte(end - 1);
        if (c < 0x80) {
            if (!is_ascii_white_space(c)) break;
            --end;
            continue;
        }
        // A non-ASCII white space character is two bytes led by C2 or
        // three led by E1..E3.
        std::size_t start;
        if (end >= 2 && byte(end - 2) == 0xC2) {
            start = end - 2;
        } else if (end >= 3 && byte(end - 3) >= 0xE1 && byte(end - 3) <= 0xE3) {
            start = end - 3;
        } else {
            break;
        }
        const CodePoint cp = decode_utf8_at(text, start);
        if (start + cp.length != end || !is_white_space(cp.value)) break;
        end = start;
    }
    return text.substr(0, end);
}

}  // namespace kalvorn
