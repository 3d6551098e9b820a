// Line cutting, numbering and trimming, and line classification.
#include "parser/lines.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "test_support.h"

namespace kalvorn {
namespace {

using Lines = std::vector<std::pair<std::string, std::uint32_t>>;

// Copies each reported line and its number into owned strings so the result outlives the text. The
// callback answers true every time, so no line stops the loop.
Lines cut(std::string_view text) {
    Lines out;
    for_each_line(text, [&](std::string_view line, std::uint32_t n) {
        out.emplace_back(std::string(line), n);
        return true;
    });
    return out;
}

TEST(LineLoop, CutsAtLfAndCountsEveryLine) {
    const struct {
        std::string_view text;
        Lines want;
    } cases[] = {
        {"", {}},
        {"a", {{"a", 1}}},
        {"a\n", {{"a", 1}}},
        {"a\n\nb", {{"a", 1}, {"b", 3}}},
        {"a\r\nb\r\n", {{"a", 1}, {"b", 2}}},
        {"a\rb\rc", {{"a\rb\rc", 1}}},          // a lone CR ends no line
        {"a\r\r\nb", {{"a", 1}, {"b", 2}}},     // one CR dropped, the other trimmed
        {" \t a = b \xC2\xA0\n", {{"a = b", 1}}},
        {"\n \n\t\n\xE3\x80\x80\nx", {{"x", 5}}},
        {"\xE2\x80\x8B" "x\n", {{"\xE2\x80\x8B" "x", 1}}},  // U+200B is no white space
        {"\xEF\xBB\xBF" "x", {{"\xEF\xBB\xBF" "x", 1}}},    // nor is U+FEFF
        {std::string_view("a\0b\n", 4), {{std::string("a\0b", 3), 1}}},
    };
    for (const auto& c : cases) EXPECT_EQ(cut(c.text), c.want) << c.text;
}

// Line one, trimmed and blank or not, goes to the middle callback before anything else. A false
// answer ends the loop before any line reaches the last callback. A true answer lets line one
// through, unless it is blank, along with the lines after it. Empty text calls neither callback.
TEST(LineLoop, ShowsLineOneFirstBlankOrNot) {
    const struct {
        std::string_view text;
        bool answer;
        std::vector<std::string> first;
        Lines want;
    } cases[] = {
        {"", true, {}, {}},
        {"\r\nx", true, {""}, {{"x", 2}}},
        {" a \r\nb", true, {"a"}, {{"a", 1}, {"b", 2}}},
        {" a \r\nb", false, {"a"}, {}},
        {"\nb", false, {""}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> first;
        Lines got;
        // The second argument hands each line back unchanged.
        for_each_line(
            c.text, [](std::string_view line) { return line; },
            [&](std::string_view line) {
                first.emplace_back(line);
                return c.answer;
            },
            [&](std::string_view line, std::uint32_t n) {
                got.emplace_back(std::string(line), n);
                return true;
            });
        EXPECT_EQ(first, c.first) << c.text;
        EXPECT_EQ(got, c.want) << c.text;
    }
}

// Trimming by decoding every character, the oracle of the fast paths.
std::string_view trim_by_code_points(std::string_view text) {
    // Records the offset of every code point and then the text's end, so starts[k] to starts[k +
    // 1] is one character. The step is the decoded length, so each decode, the lone \xD0 included,
    // must report at least one byte.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); i += decode_utf8_at(text, i).length) starts.push_back(i);
    starts.push_back(text.size());
    // last indexes the end offset, and empty text gives starts {0} and an empty result. For "
    // a\t", starts is {0, 1, 2, 3}: first moves to 1, last drops to 2, and the result is substr(1,
    // 1), "a".
    std::size_t first = 0, last = starts.size() - 1;
    while (first < last && is_white_space(decode_utf8_at(text, starts[first]).value)) ++first;
    while (last > first && is_white_space(decode_utf8_at(text, starts[last - 1]).value)) --last;
    return text.substr(starts[first], starts[last] - starts[first]);
}

// Random strings mix white space, ordinary characters, characters of two to four bytes and a lone
// lead byte at either end.
TEST(Trim, AgreesWithTheCodePointOracle) {
    const std::string_view pieces[] = {
        " ", "\t", "\v", "\r", "a", "=", "Ж", "я", "\xC2\xA0", "\xC2\x85", "\xC2\xA9", "\xE1\x9A\x80",
        "\xE2\x80\x8A", "\xE2\x80\x8B", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80", "\xEF\xBB\xBF",
        "€", "𝄞", "\xD0",
    };
    // The fixed seed repeats the same 20000 strings of zero to seven pieces on every run.
    std::mt19937 rng(7);
    for (int round = 0; round < 20000; ++round) {
        std::string s;
        for (int i = static_cast<int>(rng() % 8); i > 0; --i) s += pieces[rng() % std::size(pieces)];
        ASSERT_EQ(trim(s), trim_by_code_points(s)) << s;
    }
}

// A keyword counts only as the whole line, in exact case. Only the document keyword takes "=" and
// a kind: everything after the first "=", trimmed, which may be empty or hold more "=" signs.
TEST(ClassifyLine, ComparesKeywordsExactly) {
    const struct {
        std::string_view line;
        LineKind kind;
        std::string_view document_kind;
    } cases[] = {
        {"1CClientBankExchange", LineKind::Exchange, ""},
        {"СекцияРасчСчет", LineKind::AccountBegin, ""},
        {"КонецРасчСчет", LineKind::AccountEnd, ""},
        {"КонецДокумента", LineKind::DocumentEnd, ""},
        {"КонецФайла", LineKind::FileEnd, ""},
        {"СекцияДокумент=Платежное поручение", LineKind::DocumentBegin, "Платежное поручение"},
        {"СекцияДокумент \t= \t Платежное поручение", LineKind::DocumentBegin, "Платежное поручение"},
        {"СекцияДокумент=", LineKind::DocumentBegin, ""},
        {"СекцияДокумент=a=b", LineKind::DocumentBegin, "a=b"},
        {"СекцияДокумент", LineKind::Other, ""},
        {"КонецФайла=", LineKind::Other, ""},
        {"КонецФайла x", LineKind::Other, ""},
        {"конецфайла", LineKind::Other, ""},
        {"1cclientbankexchange", LineKind::Other, ""},
        {"=СекцияДокумент", LineKind::Other, ""},
        {"=", LineKind::Other, ""},
        {"ДатаНачала=01.01.2024", LineKind::Other, ""},
        {"XСекцияДокумент=a", LineKind::Other, ""},
    };
    for (const auto& c : cases) {
        const ClassifiedLine got = classify_line(c.line);
        EXPECT_EQ(got.kind, c.kind) << c.line;
        EXPECT_EQ(got.document_kind, c.document_kind) << c.line;
    }
}

// " a  =  b = c " gives a and "b = c". "=x" and "=" share the empty key, and the later value
// replaces the earlier one in its place. "КонецФайла=" is an attribute.
TEST(LineReader, KeyValueSplitsAtTheFirstEqualsSign) {
    auto result = testing::parse(testing::lines({
        "1CClientBankExchange",
        " a  =  b = c ",
        "=x",
        "=",
        "КонецФайла=",
        "СекцияРасчСчет",
        "РасчСчет=1",
        "ДатаНачала=01.01.2024",
        "НачальныйОстаток=0",
        "КонецРасчСчет",
        "КонецФайла",
    }));
    ASSERT_TRUE(result);
    std::vector<std::pair<std::string, std::string>> header(result->header.begin(), result->header.end());
    const std::vector<std::pair<std::string, std::string>> want = {{"a", "b = c"}, {"", ""}, {"КонецФайла", ""}};
    EXPECT_EQ(header, want);
}

TEST(LineReader, KeywordWithTextBesideItIsUnrecognized) {
    for (std::string_view line : {"СекцияДокумент", "КонецФайла x", "СекцияРасчСчет 1"}) {
        auto result = testing::parse("1CClientBankExchange\n" + std::string(line) + "\n");
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().detail.kind, SyntaxErrorKind::UnrecognizedLine) << line;
        EXPECT_EQ(result.error().detail.text, line);
        EXPECT_EQ(result.error().detail.lineno, 2u);
    }
}

TEST(LineReader, UnrecognizedLineCarriesItsOwnNumber) {
    auto result = testing::parse("1CClientBankExchange\n\nq\n");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, StatementErrorKind::Syntax);
    EXPECT_EQ(result.error().detail.kind, SyntaxErrorKind::UnrecognizedLine);
    EXPECT_EQ(result.error().detail.text, "q");
    EXPECT_EQ(result.error().detail.lineno, 3u);
}

// The keyword must be alone on line one after trimming. A lone CR joins what follows, so the
// fourth case is not a statement. A correct start with no end is unfinished.
TEST(LineReader, FirstLineTest) {
    const struct {
        std::string_view input;
        StatementErrorKind kind;
    } cases[] = {
        {"1CClientBankExchange", StatementErrorKind::Unfinished},
        {"1CClientBankExchange\r", StatementErrorKind::Unfinished},
        {"1CClientBankExchange\r\n", StatementErrorKind::Unfinished},
        {"1CClientBankExchange\rКонецФайла\r", StatementErrorKind::NotStatement},
        {"\t1CClientBankExchange \n", StatementErrorKind::Unfinished},
        {"1CClientBankExchangeX\n", StatementErrorKind::NotStatement},
        {"\n1CClientBankExchange\n", StatementErrorKind::NotStatement},
    };
    for (const auto& c : cases) {
        auto result = testing::parse(c.input);
        ASSERT_FALSE(result) << c.input;
        EXPECT_EQ(result.error().kind, c.kind) << c.input;
    }
}

}  // namespace
}  // namespace kalvorn
