// File: debug_quote.cpp
// Debug quoting of a text and the escape-set lookup behind it.
#include "parser/unicode.h"

#include <algorithm>
#include <iterator>

namespace kalvorn {

namespace {

struct CodeRange {
    char32_t first;
    char32_t last;
};

constexpr CodeRange escape_ranges[] = {
#include "parser/unicode_tables.inc"
};

constexpr bool sorted_and_disjoint(const CodeRange* ranges, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (ranges[i].first > ranges[i].last) return false;
        if (i > 0 && ranges[i - 1].last >= ranges[i].first) return false;
    }
    return true;
}
static_assert(sorted_and_disjoint(escape_ranges, std::size(escape_ranges)),
              "the escape table must be sorted and disjoint");

bool in_escape_table(char32_t cp) noexcept {
    // The first range that starts after cp; the one before it may hold cp.
    const auto after = std::upper_bound(std::begin(escape_ranges), std::end(escape_ranges), cp,
                                        [](char32_t c, const CodeRange& r) { return c < r.first; });
    return after != std::begin(escape_ranges) && cp <= std::prev(after)->last;
}

// The backslash escape of an ASCII byte, or nullptr when it has none.
const char* short_escape(unsigned char c) noexcept {
    switch (c) {
        case '\\': return "\\\\";
        case '"':  return "\\\"";
        case '\0': return "\\0";
        case '\t': return "\\t";
        case '\n': return "\\n";
        case '\r': return "\\r";
        default:   return nullptr;
    }
}

bool ascii_unchanged(unsigned char c) noexcept {
    return c >= 0x20 && c != 0x7F && c != '\\' && c != '"';
}

void append_unicode_escape(std::string& out, char32_t cp) {
    char digits[8];
    std::size_t n = 0;
    do {
        digits[n++] = "0123456789abcdef"[cp & 0xF];
        cp >>= 4;
    } while (cp != 0);
    out += "\\u{";
    while (n > 0) out.push_back(digits[--n]);
    out.push_back('}');
}

// Texts are UTF-8 here; a stray byte that starts no character is shown as
// U+FFFD so that the quoted form stays valid UTF-8.
constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

}  // namespace

bool needs_unicode_escape(char32_t cp) noexcept {
    if (cp < 0x80) return cp < 0x20 || cp == 0x7F;
    // Basic Cyrillic: letters, but for the combining marks U+0483..U+0489.
    if (cp >= 0x0400 && cp <= 0x04FF) return cp >= 0x0483 && cp <= 0x0489;
    return in_escape_table(cp);
}

void append_debug_quoted(std::string& out, std::string_view text) {
    out.reserve(out.size() + text.size() + 2);
    out.push_back('"');
    std::size_t run = 0;  // start of the bytes not yet copied
    std::size_t i = 0;
    const auto flush = [&] { out.append(text.data() + run, i - run); };
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (ascii_unchanged(c)) {
                ++i;
                continue;
            }
            flush();
            if (const char* esc = short_escape(c)) {
                out += esc;
            } else {
                append_unicode_escape(out, c);
            }
            run = ++i;
            continue;
        }
        const CodePoint cp = decode_utf8_at(text, i);
        const bool malformed = cp.value == 0xFFFD && cp.length == 1;
        if (!malformed && !needs_unicode_escape(cp.value)) {
            i += cp.length;
            continue;
        }
        flush();
        if (malformed) {
            out += replacement_character;
        } else {
            append_unicode_escape(out, cp.value);
        }
        i += cp.length;
        run = i;
    }
    flush();
    out.push_back('"');
}

std::string debug_quoted(std::string_view text) {
    std::string out;
    append_debug_quoted(out, text);
    return out;
}

}  // namespace kalvorn
