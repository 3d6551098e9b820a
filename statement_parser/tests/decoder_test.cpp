// Empty input, byte-order marks, the encodings and the plausibility test.
#include "parser/decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <tuple>

#include "test_support.h"

namespace kalvorn {
namespace {

using testing::lines;
using testing::parse;

const std::string statement_utf8 = lines({
    "1CClientBankExchange",
    "Отправитель=Бухгалтерия №1",
    "СекцияРасчСчет",
    "РасчСчет=40702810000000000001",
    "ДатаНачала=01.02.2024",
    "НачальныйОстаток=10.00",
    "КонецРасчСчет",
    "КонецФайла",
});

enum class Want { Empty, NotStatement, Utf8, Decoded };

struct InputCase {
    const char* name;
    std::string input;
    Want want;
};

class InputRoad : public ::testing::TestWithParam<InputCase> {};

TEST_P(InputRoad, GivesTheExpectedOutcome) {
    const InputCase& c = GetParam();
    auto result = parse(c.input);
    switch (c.want) {
        case Want::Empty:
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().kind, StatementErrorKind::Empty);
            break;
        case Want::NotStatement:
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().kind, StatementErrorKind::NotStatement);
            break;
        case Want::Utf8:
        case Want::Decoded:
            ASSERT_TRUE(result) << static_cast<int>(result.error().kind);
            EXPECT_EQ(result->utf8_input, c.want == Want::Utf8);
            ASSERT_NE(result->header.find("Отправитель"), nullptr);
            EXPECT_EQ(*result->header.find("Отправитель"), "Бухгалтерия №1");
            EXPECT_EQ(result->accounts.size(), 1u);
            break;
    }
}

const std::string bom = "\xEF\xBB\xBF";

INSTANTIATE_TEST_SUITE_P(
    Cases, InputRoad,
    ::testing::Values(
        InputCase{"no_bytes", "", Want::Empty},
        InputCase{"only_blank_bytes", " \t\n\f\r \r\n", Want::Empty},
        InputCase{"only_vertical_tabs", "\v\v\v", Want::NotStatement},
        InputCase{"bom_alone", bom, Want::NotStatement},
        InputCase{"bom_and_blank_lines", bom + "\n\n \n", Want::NotStatement},
        InputCase{"utf8", statement_utf8, Want::Utf8},
        InputCase{"bom_and_utf8", bom + statement_utf8, Want::Utf8},
        InputCase{"two_boms", bom + bom + statement_utf8, Want::NotStatement},
        InputCase{"windows_1251", testing::to_cp1251(statement_utf8), Want::Decoded},
        InputCase{"bom_and_windows_1251", bom + testing::to_cp1251(statement_utf8), Want::Decoded},
        InputCase{"utf16le", testing::to_utf16(statement_utf8, false), Want::Decoded},
        InputCase{"utf16be", testing::to_utf16(statement_utf8, true), Want::Decoded},
        InputCase{"utf16_odd_byte", testing::to_utf16(statement_utf8, false) + "x", Want::NotStatement},
        InputCase{"utf16_unpaired_lead", testing::to_utf16(statement_utf8, false) + std::string("\x00\xD8", 2), Want::NotStatement},
        InputCase{"utf16_unpaired_trail", "\xFF\xFE" + std::string("\x00\xDC", 2) +
                                              testing::to_utf16(statement_utf8, false).substr(2),
                  Want::NotStatement},
        InputCase{"second_bom_before_invalid_utf8", bom + bom + testing::to_cp1251(statement_utf8),
                  Want::NotStatement},
        InputCase{"first_line_blank", "\n" + statement_utf8, Want::NotStatement},
        InputCase{"first_line_other_case", "1cclientbankexchange\n" + statement_utf8.substr(21),
                  Want::NotStatement},
        InputCase{"first_line_padded", " \t1CClientBankExchange\t \n" + statement_utf8.substr(21), Want::Utf8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Decoding, MostlyUtf8WithOneStrayByteIsDecodedWholeAsWindows1251) {
    // The stray 0xC0 makes the whole input windows-1251: "А" in the value.
    const std::string input = "1CClientBankExchange\nKey=\xC0\nKey2=plain\n";
    auto result = parse(input);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, StatementErrorKind::Unfinished);

    std::string text;
    decode_windows_1251(input, text);
    EXPECT_EQ(text, "1CClientBankExchange\nKey=А\nKey2=plain\n");
}

TEST(Decoding, Windows1251FollowsTheWhatwgIndex) {
    const struct {
        unsigned char byte;
        std::string_view utf8;
    } cases[] = {
        {0x41, "A"}, {0x80, "Ђ"}, {0x88, "€"}, {0x98, "\xC2\x98"}, {0xA0, "\xC2\xA0"},
        {0xA8, "Ё"}, {0xB9, "№"}, {0xC0, "А"}, {0xFF, "я"}, {0x00, std::string_view("\0", 1)},
    };
    for (const auto& c : cases) {
        std::string out;
        decode_windows_1251(std::string(1, static_cast<char>(c.byte)), out);
        EXPECT_EQ(out, c.utf8) << int(c.byte);
    }
}

// A decoding-road text of `size` characters (the 0xC0 is invalid UTF-8)
// of which `implausible` are no-break spaces, windows-1251 0xA0.
std::string text_with_implausible(std::size_t size, std::size_t implausible) {
    std::string s = "1CClientBankExchange\nA=\xC0";
    s.append(implausible, '\xA0');
    s.resize(size, 'b');
    return s;
}

TEST(Plausibility, PassesFromNinetySixPercent) {
    const struct {
        std::size_t size, implausible;
        bool plausible;
    } cases[] = {
        {100, 4, true}, {100, 5, false}, {25, 1, true}, {26, 2, false}, {100, 0, true},
    };
    for (const auto& c : cases) {
        std::string text;
        decode_windows_1251(text_with_implausible(c.size, c.implausible), text);
        EXPECT_EQ(is_plausible_text(text), c.plausible) << c.size << "/" << c.implausible;
        auto result = parse(text_with_implausible(c.size, c.implausible));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, c.plausible ? StatementErrorKind::Unfinished : StatementErrorKind::NotStatement);
    }
}

TEST(Plausibility, LooksOnlyAtTheFirst20480Characters) {
    std::string input = text_with_implausible(20480, 0);
    input.append(5000, '\x01');
    auto result = parse(input);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, StatementErrorKind::Unfinished);

    std::string text;
    decode_windows_1251(text_with_implausible(20479, 0) + std::string(5000, '\x01'), text);
    EXPECT_TRUE(is_plausible_text(text));  // one implausible in 20480
    EXPECT_FALSE(is_plausible_text(""));
}

// Found by fuzzing: an ASCII run reaching the very end of the input was
// read one byte past it. Exact-size buffers let the sanitizers see that.
TEST(Utf8Validation, ReadsNothingPastTheEnd) {
    for (std::string_view unit : {"a", "Ж", "€"}) {
        std::string text;
        for (int n = 0; n <= 64; ++n, text.append(unit)) {
            const std::vector<char> exact(text.begin(), text.end());
            EXPECT_TRUE(is_valid_utf8(std::string_view(exact.data(), exact.size()))) << n;
            auto result = testing::parse(std::string_view(exact.data(), exact.size()));
            EXPECT_FALSE(result);
        }
    }
    const std::string_view found = "1CClientBankExch";
    const std::vector<char> exact(found.begin(), found.end());
    auto result = testing::parse(std::string_view(exact.data(), exact.size()));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, StatementErrorKind::NotStatement);
}

TEST(Utf8Validation, FastPathAgreesWithTheScalarOracle) {
    const std::string_view fixed[] = {
        "", "a", "\xC2\x80", "\xC1\xBF", "\xE0\x9F\xBF", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xED\xA0\x80",
        "\xEF\xBF\xBF", "\xF0\x8F\xBF\xBF", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF", "\xF4\x90\x80\x80",
        "\xF5\x80\x80\x80", "\x80", "\xD0", "\xD0\xB0\xD0", "0123456789abcdef\xD0\xB0", "0123456789abcdefg\xFF",
    };
    for (auto s : fixed) EXPECT_EQ(is_valid_utf8(s), internal::is_valid_utf8_scalar(s)) << s;

    std::mt19937 rng(12345);
    const std::string_view pieces[] = {"a", "0123456789abcdef", "Ж", "ЖЖЖЖЖЖЖЖ", "€", "𝄞", "\x80", "\xD0", "\xE2\x82", "\xF0\x9D", "\xC1\xBF", "\xED\xA0\x80"};
    for (int round = 0; round < 20000; ++round) {
        std::string s;
        const int n = static_cast<int>(rng() % 40);
        // Even rounds use only the six valid pieces.
        const std::size_t choices = round % 2 == 0 ? 6 : std::size(pieces);
        for (int i = 0; i < n; ++i) s += pieces[rng() % choices];
        ASSERT_EQ(is_valid_utf8(s), internal::is_valid_utf8_scalar(s)) << s;
    }
    EXPECT_TRUE(is_valid_utf8("Ж€𝄞 plain"));
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // a surrogate
}

TEST(Decoding, Windows1251BlocksDecodeAsTheTableDoes) {
    const auto both = [](std::string_view bytes) {
        std::string fast = "kept:", table = "kept:";
        decode_windows_1251(bytes, fast);
        internal::decode_windows_1251_scalar(bytes, table);
        // A line inside a larger text, which may be read past the line;
        // what follows it must not show.
        const std::string text = std::string(bytes) + "\xA8\xFF\x41\xC0\x98\xE0\x0A\xB9\xFF\xFF\xC1\x20\xA0\xFE\xF0\xEF";
        LineArena arena;
        const std::string_view line = arena.decode_windows_1251(std::string_view(text).substr(0, bytes.size()), text);
        return std::tuple{fast, table, std::string("kept:") + std::string(line)};
    };
    // Every byte at every place of a block of letters and spaces, and of a
    // block that continues into a second one and a tail.
    const std::string letters = "\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0 \xC0\xFF\xEF\xF0\xEE\xF1\xF2\xEE";
    for (const std::size_t size : {std::size_t{16}, std::size_t{37}}) {
        for (unsigned b = 0; b < 256; ++b) {
            for (std::size_t at = 0; at < size; ++at) {
                std::string bytes;
                while (bytes.size() < size) bytes += letters;
                bytes.resize(size);
                bytes[at] = static_cast<char>(b);
                const auto [fast, table, line] = both(bytes);
                ASSERT_EQ(fast, table) << b << " at " << at;
                ASSERT_EQ(line, table) << b << " at " << at;
            }
        }
    }
    std::mt19937 rng(2024);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes(rng() % 80, '\0');
        // Mostly ASCII and А..я; every fourth round any byte at all.
        for (char& c : bytes) {
            const unsigned r = rng();
            c = static_cast<char>(round % 4 == 3 ? r & 0xFF : (r & 1 ? 0xC0 + (r >> 1) % 64 : 0x20 + (r >> 1) % 95));
        }
        const auto [fast, table, line] = both(bytes);
        ASSERT_EQ(fast, table) << round;
        ASSERT_EQ(line, table) << round;
    }
    for (const std::string_view text : {"Оплата по счёту № 15 от 01.02.2024, НДС не облагается", "Ёлка АБВ эюя"}) {
        ASSERT_EQ(std::get<0>(both(testing::to_cp1251(std::string(text)))), "kept:" + std::string(text));
    }
}

}  // namespace
}  // namespace kalvorn

namespace kalvorn {
namespace {

TEST(Decoding, Windows1251LinesStayValidAcrossSectionsOfAnySize) {
    // Sections far larger than the decoder's blocks, between small ones.
    std::string text = "1CClientBankExchange\nОтправитель=Банк\n";
    std::vector<std::string> purposes;
    for (int i = 0; i < 300; ++i) {
        std::string purpose = "Оплата ";
        purpose.append(std::to_string(i));
        if (i % 7 == 3)
            for (int k = 0; k < 50000 + i; ++k) purpose.append("Ж");
        purposes.push_back(purpose);
        text += "СекцияДокумент=Платежное поручение\nНазначениеПлатежа=" + purpose + "\n";
        for (auto l : testing::required_document_lines)
            if (!l.starts_with("НазначениеПлатежа")) text += std::string(l) + "\n";
        text += "КонецДокумента\n";
    }
    text += "КонецФайла\n";
    auto result = testing::parse(testing::to_cp1251(text));
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->utf8_input);
    ASSERT_EQ(result->documents.size(), purposes.size());
    for (std::size_t i = 0; i < purposes.size(); ++i)
        ASSERT_EQ(result->documents[i].text(DocumentField::purpose), purposes[i]) << i;
    EXPECT_EQ(*result->header.find("Отправитель"), "Банк");
}

TEST(Decoding, Windows1251NoBreakSpaceIsTrimmed) {
    const std::string account = testing::to_cp1251(
        "СекцияРасчСчет\nРасчСчет=1\nДатаНачала=01.01.2024\nНачальныйОстаток=0\nКонецРасчСчет\nКонецФайла\n");
    auto result = testing::parse("1CClientBankExchange\n\xA0\xA0\nKey=\xA0value\xA0\n" + account);
    ASSERT_TRUE(result);
    ASSERT_NE(result->header.find("Key"), nullptr);
    EXPECT_EQ(*result->header.find("Key"), "value");
}

}  // namespace
}  // namespace kalvorn
