// Empty input, byte-order marks, the encodings and the plausibility test.
#include "parser/decoder.h"

#include <gtest/gtest.h>


#include "test_support.h"

namespace kalvorn {
namespace {

using testing::lines;
using testing::parse;

// A smallest complete statement: the header line, one header pair and one account section. Cases
// take substr(21) to drop its first line, which is the 20 characters of 1CClientBankExchange plus
// the newline.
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

// Utf8 and Decoded expect the same parsed content and differ only in the utf8_input flag, so each
// case also states which reading road the input must take.
enum class Want { Empty, NotStatement, Utf8, Decoded };

struct InputCase {
    const char* name;
    std::string input;
    Want want;
};

class InputRoad : public ::testing::TestWithParam<InputCase> {};

// Each case runs the whole parse. A success must carry the non-ASCII sender value intact, which
// shows the chosen decoding was right, and exactly one account section.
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
            // The error kind is streamed only when the assertion fails, which is also the only
            // time result holds an error.
            ASSERT_TRUE(result) << static_cast<int>(result.error().kind);
            EXPECT_EQ(result->utf8_input, c.want == Want::Utf8);
            ASSERT_NE(result->header.find("Отправитель"), nullptr);
            EXPECT_EQ(*result->header.find("Отправитель"), "Бухгалтерия №1");
            EXPECT_EQ(result->accounts.size(), 1u);
            break;
    }
}

const std::string bom = "\xEF\xBB\xBF";

// Read together, the cases fix the rules. Space, tab, LF, FF and CR count as blank, but a vertical
// tab does not. A byte-order mark alone, or one before blank lines, is NotStatement rather than
// Empty. Only one mark is taken off, so a second stays in the first line. The header must be the
// very first line and is matched case-sensitively, though spaces, tabs and no-break spaces around
// it are trimmed. Odd-length or unpaired-surrogate UTF-16 gives NotStatement.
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
        InputCase{"first_line_padded", " \t1CClientBankExchange\t \n" + statement_utf8.substr(21), Want::Utf8},
        // A no-break space is white space once decoded: windows-1251 A0 and
        // UTF-8 C2 A0.
        InputCase{"windows_1251_first_line_no_break_space",
                  "1CClientBankExchange\xA0\r\n" + testing::to_cp1251(statement_utf8.substr(21)), Want::Decoded},
        InputCase{"utf8_first_line_no_break_space", "\xC2\xA0" "1CClientBankExchange\xC2\xA0\n" + statement_utf8.substr(21),
                  Want::Utf8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Decoding, MostlyUtf8WithOneStrayByteIsDecodedWholeAsWindows1251) {
    // The stray 0xC0 makes the whole input windows-1251: "А" in the value.
    const std::string input = "1CClientBankExchange\nKey=\xC0\nKey2=plain\n";
    // Unfinished rather than NotStatement shows that the input passed the header and plausibility
    // checks as Windows-1251, and was stopped only by the missing end line.
    auto result = parse(input);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, StatementErrorKind::Unfinished);

    std::string text;
    windows_1251::decode(input, text);
    EXPECT_EQ(text, "1CClientBankExchange\nKey=А\nKey2=plain\n");
}

// A decoding-road text of `size` characters (the 0xC0 is invalid UTF-8)
// of which `implausible` are no-break spaces, windows-1251 0xA0.
std::string text_with_implausible(std::size_t size, std::size_t implausible) {
    // The prefix is 24 bytes, and in Windows-1251 one byte is one character. So size 25 with one
    // 0xA0 needs no padding; resize otherwise pads with b up to size, or cuts the text if it is
    // longer.
    std::string s = "1CClientBankExchange\nA=\xC0";
    s.append(implausible, '\xA0');
    s.resize(size, 'b');
    return s;
}

// The pass mark is 96 percent plausible. 96 of 100 and 24 of 25 pass, while 95 of 100 and 24 of 26
// (about 92 percent) fail. Through parse a pass shows as Unfinished, since the text has no end
// line, and a fail shows as NotStatement.
TEST(Plausibility, PassesFromNinetySixPercent) {
    const struct {
        std::size_t size, implausible;
        bool plausible;
    } cases[] = {
        {100, 4, true}, {100, 5, false}, {25, 1, true}, {26, 2, false}, {100, 0, true},
    };
    for (const auto& c : cases) {
        std::string text;
        windows_1251::decode(text_with_implausible(c.size, c.implausible), text);
        EXPECT_EQ(is_plausible_text(text), c.plausible) << c.size << "/" << c.implausible;
        auto result = parse(text_with_implausible(c.size, c.implausible));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, c.plausible ? StatementErrorKind::Unfinished : StatementErrorKind::NotStatement);
    }
}

TEST(Plausibility, LooksOnlyAtTheFirst20480Characters) {
    // Here 20480 plausible characters are followed by 5000 implausible 0x01 bytes. Over the whole
    // input only about 80 percent would be plausible, so Unfinished shows that the tail beyond the
    // window is not counted.
    std::string input = text_with_implausible(20480, 0);
    input.append(5000, '\x01');
    auto result = parse(input);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, StatementErrorKind::Unfinished);

    std::string text;
    // Shifting the block by one brings a single 0x01 into the window, and that must still pass.
    // Empty text has no plausible share at all and fails.
    windows_1251::decode(text_with_implausible(20479, 0) + std::string(5000, '\x01'), text);
    EXPECT_TRUE(is_plausible_text(text));  // one implausible in 20480
    EXPECT_FALSE(is_plausible_text(""));
}

// Found by fuzzing: a UTF-8 check reading one byte past the input. Exact-size
// buffers let the sanitizers see that.
TEST(Decoding, ReadsNothingPastTheInput) {
    // Each unit is a one-, two- or three-byte UTF-8 sequence, repeated 0 to 64 times. None of
    // these texts starts with the header, so all fail. Copying into an exact-size vector leaves no
    // terminating byte after the data for a read to land on.
    for (std::string_view unit : {"a", "Ж", "€"}) {
        std::string text;
        for (int n = 0; n <= 64; ++n, text.append(unit)) {
            const std::vector<char> exact(text.begin(), text.end());
            EXPECT_FALSE(testing::parse(std::string_view(exact.data(), exact.size())));
        }
    }
    // A header cut off after 16 bytes must be judged NotStatement from those bytes alone.
    const std::string_view found = "1CClientBankExch";
    const std::vector<char> exact(found.begin(), found.end());
    auto result = testing::parse(std::string_view(exact.data(), exact.size()));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, StatementErrorKind::NotStatement);
}

// Written out from the rule: printable ASCII, TAB LF FF CR, and every
// character from U+0400 on; of the upper bytes only these sixteen fall
// below it.
bool plausible_byte(unsigned b) {
    constexpr std::string_view upper_implausible = "\x98\xA0\xA4\xA6\xA7\xA9\xAB\xAC\xAD\xAE\xB0\xB1\xB5\xB6\xB7\xBB";
    // Upper bytes pass unless listed. The cast is needed because the list holds char, which may be
    // signed.
    if (b >= 0x80) return upper_implausible.find(static_cast<char>(b)) == std::string_view::npos;
    // Below 0x80 only 0x20 to 0x7E and TAB, LF, FF and CR pass. So a vertical tab, DEL and every
    // other control byte count against the text.
    return (b >= 0x20 && b <= 0x7E) || b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D;
}

// The two UTF-16 units of `cp`, or its one unit, in the byte order asked.
std::string utf16_units(char32_t cp, bool big_endian) {
    std::string out;
    // Writes one 16-bit unit: high byte first for big-endian, low byte first otherwise.
    const auto unit = [&](unsigned u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += big_endian ? hi : lo;
        out += big_endian ? lo : hi;
    };
    // Code points from U+10000 become a surrogate pair. U+10FFFF gives 0xFFFFF after the offset,
    // hence 0xD800 + 0x3FF = 0xDBFF and 0xDC00 + 0x3FF = 0xDFFF. U+10000 gives 0xD800 then 0xDC00.
    if (cp < 0x10000) {
        unit(cp);
    } else {
        unit(0xD800 + ((cp - 0x10000) >> 10));
        unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
    return out;
}

// The characters on each side of every edge of the plausible ranges
// (TAB LF, FF CR, U+0020 to U+007E, U+0400 and above), written from the
// rule; a surrogate pair is one character.
constexpr struct {
    char32_t cp;
    bool plausible;
} utf16_edges[] = {
    {0x0000, false}, {0x0008, false}, {0x0009, true},  {0x000A, true},  {0x000B, false},
    {0x000C, true},  {0x000D, true},  {0x000E, false}, {0x001F, false}, {0x0020, true},
    {0x007E, true},  {0x007F, false}, {0x0080, false}, {0x03FF, false}, {0x0400, true},
    {0xD7FF, true},  {0xE000, true},  {0xFFFF, true},  {0x10000, true}, {0x10FFFF, true},
};

TEST(Plausibility, Utf16CharactersAtTheEdgesOfThePlausibleRanges) {
    for (const bool big_endian : {false, true}) {
        // D7FF and E000 flank the surrogate range. 0x10000 and 0x10FFFF take two units each but
        // must count as one character each, or the hundred-character arithmetic below would shift.
        for (const auto& c : utf16_edges) {
            // 95 plausible characters and five of `cp` in a value: the text
            // fails exactly when `cp` is implausible.
            const std::string head = "1CClientBankExchange\nA=";
            // head is 23 characters and tail is 3 + 69 = 72, so with the five cp characters the
            // text is 100 characters. Five implausible ones leave 95 percent, under the pass mark.
            std::string input = testing::to_utf16(head, big_endian);
            for (int i = 0; i < 5; ++i) input += utf16_units(c.cp, big_endian);
            const std::string tail = "\nB=" + std::string(100 - head.size() - 5 - 3, 'b');
            // substr(2) drops the two bytes that to_utf16 puts ahead of the text, as the
            // unpaired-trail case does. The input then carries one byte-order mark, and the tail
            // adds exactly its 72 characters.
            input += testing::to_utf16(tail, big_endian).substr(2);
            auto result = parse(input);
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().kind,
                      c.plausible ? StatementErrorKind::Unfinished : StatementErrorKind::NotStatement)
                << std::hex << "U+" << static_cast<std::uint32_t>(c.cp) << (big_endian ? " BE" : " LE");
        }
    }
}

TEST(Plausibility, EachWindows1251ByteCountsAsItsCharacter) {
    // 95 a plus 5 of b makes 100 bytes, one character each, and an implausible b leaves 95
    // percent. For all 256 values, both the byte-level check and the check on decoded text must
    // agree with plausible_byte.
    for (unsigned b = 0; b < 256; ++b) {
        // Five of a byte in a hundred fail the test exactly when it is implausible.
        std::string bytes(95, 'a');
        bytes.append(5, static_cast<char>(b));
        EXPECT_EQ(is_plausible_windows_1251(bytes), plausible_byte(b)) << b;
        std::string text;
        windows_1251::decode(bytes, text);
        EXPECT_EQ(is_plausible_text(text), plausible_byte(b)) << b;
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
    // Every purpose with i % 7 == 3 (43 of the 300) carries 50000 + i extra letters, one byte each
    // in Windows-1251. Sections of tens of kilobytes thus sit between short ones, and each purpose
    // must come back whole and in order.
    for (int i = 0; i < 300; ++i) {
        std::string purpose = "Оплата ";
        purpose.append(std::to_string(i));
        if (i % 7 == 3)
            for (int k = 0; k < 50000 + i; ++k) purpose.append("Ж");
        purposes.push_back(purpose);
        text += "СекцияДокумент=Платежное поручение\nНазначениеПлатежа=" + purpose + "\n";
        // The required purpose line is skipped because this section has already given its own.
        for (auto l : testing::required_document_lines)
            if (!l.starts_with("НазначениеПлатежа")) text += std::string(l) + "\n";
        text += "КонецДокумента\n";
    }
    text += "КонецФайла\n";
    // Cyrillic in Windows-1251 is not valid UTF-8, so the input takes the decoding road and
    // utf8_input stays false.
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
    // The lone 0xA0 bytes make the input invalid UTF-8, so it is read as Windows-1251. The line of
    // two no-break spaces must count as blank, and the ones around value must be trimmed.
    auto result = testing::parse("1CClientBankExchange\n\xA0\xA0\nKey=\xA0value\xA0\n" + account);
    ASSERT_TRUE(result);
    ASSERT_NE(result->header.find("Key"), nullptr);
    EXPECT_EQ(*result->header.find("Key"), "value");
}

}  // namespace
}  // namespace kalvorn
