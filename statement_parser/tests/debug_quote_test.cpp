// File: debug_quote_test.cpp
// Debug quoting: the short escapes, the \u{...} escape set and the
// characters that pass unchanged.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "parser/unicode.h"

namespace kalvorn {
namespace {

using namespace std::string_view_literals;

struct QuoteCase {
    std::string_view text;
    std::string_view quoted;
};

const QuoteCase quote_cases[] = {
    {"", R"("")"},
    {"plain", R"("plain")"},
    {"a\\b", R"("a\\b")"},
    {"say \"hi\"", R"("say \"hi\"")"},
    {"\0"sv, R"("\0")"},
    {"\t\n\r", R"("\t\n\r")"},
    {"a\0b\tc"sv, R"("a\0b\tc")"},
    {"\x1B\x7F", R"("\u{1b}\u{7f}")"},
    {"it's", R"("it's")"},
    {"a b", R"("a b")"},
    {"\xC2\xA0" "1.5", R"("\u{a0}1.5")"},                      // no-break space
    {"\xC2\x85", R"("\u{85}")"},                               // next line, Cc
    {"\xC2\xAD", R"("\u{ad}")"},                               // soft hyphen, Cf
    {"\xCD\xB8", R"("\u{378}")"},                              // unassigned
    {"e\xCC\x81", R"("e\u{301}")"},                            // combining acute
    {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "\"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\""},
    {"\xD1\x8F\xD2\x83", "\"\xD1\x8F\\u{483}\""},              // Cyrillic combining titlo
    {"\xE2\x80\x8B", R"("\u{200b}")"},                         // zero width space
    {"\xE2\x80\xA8", R"("\u{2028}")"},                         // line separator
    {"\xE3\x80\x80", R"("\u{3000}")"},                         // ideographic space
    {"\xEE\x80\x80", R"("\u{e000}")"},                         // private use
    {"\xEF\xBB\xBF", R"("\u{feff}")"},                         // byte-order mark
    {"\xEF\xBE\x9E", R"("\u{ff9e}")"},                         // halfwidth voiced mark, Lm
    {"\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},                      // replacement character
    {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},              // emoji
    {"\xF3\xA0\x80\xA0", R"("\u{e0020}")"},                    // tag space
    {"\xF4\x8F\xBF\xBF", R"("\u{10ffff}")"},
    {"a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""},                    // stray byte
    {"\xD0", "\"\xEF\xBF\xBD\""},                              // cut sequence
};

TEST(DebugQuote, QuotesEachCase) {
    for (const QuoteCase& c : quote_cases) {
        EXPECT_EQ(debug_quoted(c.text), c.quoted) << "text: " << c.text;
    }
}

TEST(DebugQuote, AppendKeepsWhatIsThere) {
    std::string out = "invalid value: ";
    append_debug_quoted(out, "1,5");
    append_debug_quoted(out, "\n");
    EXPECT_EQ(out, R"(invalid value: "1,5""\n")");
}

// The whole code space against the published size of the escape set: a
// fast path that disagrees with the table changes one of the figures.
TEST(DebugQuote, EscapeSetHasItsPublishedSize) {
    std::size_t points = 0;
    std::size_t ranges = 0;
    bool previous = false;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        const bool in = needs_unicode_escape(cp);
        points += in;
        ranges += in && !previous;
        previous = in;
    }
    EXPECT_EQ(points, 961398u);
    EXPECT_EQ(ranges, 896u);
    EXPECT_FALSE(needs_unicode_escape(0x20));
}

}  // namespace
}  // namespace kalvorn
