// Reading and comparing amounts, and the plain decimal text.
#include <gtest/gtest.h>

#include <compare>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "parser/decimal.h"

namespace {

using kalvorn::Decimal;

// A string of n '0' characters, used to spell long scales without counting them by hand.
std::string zeros(std::size_t n) { return std::string(n, '0'); }

// "1." followed by 28 zeros: the largest scale, all taken.
const std::string one_28 = "1." + zeros(28);

// The largest value three 32-bit limbs can hold, 29 digits long. It is the edge for every capacity
// row below.
const std::string max96 = "79228162514264337593543950335";  // 2^96 - 1

// Sets the fields directly, with no normalising. The tests read the value as (hi·2^64 + mid·2^32 +
// lo) / 10^scale with a sign, so make(0, 1, 0, 0) is 2^32. A zero with negative set can be built
// here, which the reader never produces.
Decimal make(std::uint32_t lo, std::uint32_t mid, std::uint32_t hi, std::uint8_t scale, bool negative = false) {
    Decimal d;
    d.lo = lo;
    d.mid = mid;
    d.hi = hi;
    d.scale = scale;
    d.negative = negative;
    return d;
}

// ---------------------------------------------------------------------------
// Plain decimal text, from values built by hand.

struct TextRow {
    Decimal value;
    std::string text;
};

// The text shows exactly scale fractional digits and keeps trailing zeros. It pads with leading
// zeros after "0." when the mantissa has fewer digits than scale: 123 at scale 5 gives "0.00123".
// The 10^18 + 10^9 + 1 row has lo = 0xA7640000 + 0x3B9ACA01, with zero runs between its nonzero
// digits.
TEST(DecimalText, WritesPlainDecimalText) {
    const TextRow rows[] = {
        {make(0, 0, 0, 0), "0"},
        {make(0, 0, 0, 2), "0.00"},
        {make(15, 0, 0, 1, true), "-1.5"},
        {make(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0), max96},
        {make(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0, true), "-" + max96},
        {make(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 28), "7.9228162514264337593543950335"},
        {make(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 1), "7922816251426433759354395033.5"},
        {make(5, 0, 0, 28), "0.0000000000000000000000000005"},
        {make(5, 0, 0, 28, true), "-0.0000000000000000000000000005"},
        {make(0, 0, 0, 28), "0." + zeros(28)},
        {make(1, 0, 0, 0), "1"},
        {make(9, 0, 0, 0), "9"},
        {make(10, 0, 0, 0), "10"},
        {make(150, 0, 0, 2), "1.50"},
        {make(123, 0, 0, 5), "0.00123"},
        {make(12345, 0, 0, 2, true), "-123.45"},
        {make(1000, 0, 0, 3), "1.000"},
        {make(999999999, 0, 0, 0), "999999999"},
        {make(1000000000, 0, 0, 0), "1000000000"},
        {make(1000000000, 0, 0, 9), "1.000000000"},
        {make(1000000000, 0, 0, 10), "0.1000000000"},
        {make(0, 1, 0, 0), "4294967296"},           // 2^32
        {make(0, 0, 1, 0), "18446744073709551616"},  // 2^64
        {make(0xA7640000, 0x0DE0B6B3, 0, 0), "1000000000000000000"},  // 10^18
        {make(0xE2FECA01, 0x0DE0B6B3, 0, 0), "1000000001000000001"},
        {make(0x10000000, 0x3E250261, 0x204FCE5E, 0), "1" + zeros(28)},   // 10^28
        {make(0x10000000, 0x3E250261, 0x204FCE5E, 28), "1." + zeros(28)},
        {make(0x10000000, 0x3E250261, 0x204FCE5E, 23), "100000." + zeros(23)},
    };
    // Each row is checked both as a new string and appended after "x=", which must be kept.
    for (const auto& row : rows) {
        EXPECT_EQ(kalvorn::decimal_text(row.value), row.text);
        std::string out = "x=";
        kalvorn::append_decimal_text(out, row.value);
        EXPECT_EQ(out, "x=" + row.text);
    }
}

// ---------------------------------------------------------------------------
// Reading.

struct ReadRow {
    // value is the expected decimal_text of the result, so rows can state rounding and padding
    // outcomes directly.
    std::string text;
    std::string value;  // the plain text of the value read
    int scale;
};

// An ASSERT inside this helper returns from the helper only, which skips the remaining rows of
// that call. row.value is never empty, so [0] is safe to read here.
void expect_reads(const std::vector<ReadRow>& rows) {
    for (const auto& row : rows) {
        SCOPED_TRACE("text " + row.text);
        const auto result = kalvorn::decimal_from_str(row.text);
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(kalvorn::decimal_text(*result), row.value);
        EXPECT_EQ(result->scale, row.scale);
        // The sign is set exactly for negative values: never a negative zero.
        EXPECT_EQ(result->negative, row.value[0] == '-');
        if (result->is_zero()) {
            EXPECT_FALSE(result->negative);
        }
    }
}

// Grammar, as the rows show: an optional sign, then digits with an optional dot, and at least one
// digit on either side of the dot. Leading zeros are dropped, while trailing fractional zeros
// count toward the scale ("1.50" has scale 2). Underscores are ignored anywhere once a digit has
// been read, which is why "1._5" is accepted and "._5" is rejected.
TEST(DecimalFromStr, PlainReading) {
    expect_reads({
        {"1.5", "1.5", 1},
        {"+1", "1", 0},
        {"-0.25", "-0.25", 2},
        {"1.50", "1.50", 2},
        {"0", "0", 0},
        {"7", "7", 0},
        {"+.5", "0.5", 1},
        {"-.5", "-0.5", 1},
        {".5", "0.5", 1},
        {"5.", "5", 0},
        {"-5.", "-5", 0},
        {"00001.5000", "1.5000", 4},
        {"000", "0", 0},
        {"0.000", "0.000", 3},
        {"1500.00", "1500.00", 2},
        {"123456789012345678.987654321", "123456789012345678.987654321", 9},
        // Underscores after the start.
        {"1_000", "1000", 0},
        {"1_", "1", 0},
        {"1__0", "10", 0},
        {"1_.5", "1.5", 1},
        {"1._5", "1.5", 1},
        {"5._", "5", 0},
        {"+1_000.50", "1000.50", 2},
        {"-1_2_3.4_5_", "-123.45", 2},
        {".5_", "0.5", 1},
        {"0_._0", "0.0", 1},
    });
}

// Negative zeros come out unsigned whether they are written directly, reached through an exponent,
// or rounded down from a tiny negative value.
TEST(DecimalFromStr, NeverGivesANegativeZero) {
    expect_reads({
        {"-0", "0", 0},
        {"-0.00", "0.00", 2},
        {"-.0", "0.0", 1},
        {"-000.0_0", "0.00", 2},
        {"-0." + zeros(29) + "1", "0." + zeros(28), 28},   // rounds to zero
        {"-0." + zeros(28) + "1", "0." + zeros(28), 28},
        {"-0." + zeros(28) + "4", "0." + zeros(28), 28},
        {"-0e5", "0", 0},
        {"-0.0e3", "0", 0},
        {"-0e-3", "0.000", 3},
    });
}

// At most 28 fractional digits are kept. The 29th digit rounds half away from zero, and any later
// digits or underscores only need to be valid. For example, 0. followed by twenty-nine 9s carries
// all the way to "1." followed by 28 zeros, and the scale stays 28.
TEST(DecimalFromStr, ScaleLimitAndRounding) {
    expect_reads({
        // 28 fractional digits are all kept.
        {"0." + zeros(27) + "1", "0." + zeros(27) + "1", 28},
        {one_28, one_28, 28},
        // The 29th fractional digit rounds, ties away from zero.
        {"0." + zeros(28) + "5", "0." + zeros(27) + "1", 28},
        {"-0." + zeros(28) + "5", "-0." + zeros(27) + "1", 28},
        {"0." + zeros(28) + "49", "0." + zeros(28), 28},
        {"0.12345678901234567890123456789", "0.1234567890123456789012345679", 28},
        {"0.12345678901234567890123456784999", "0.1234567890123456789012345678", 28},
        {"0." + std::string(28, '9') + "9", "1." + zeros(28), 28},
        {"0." + std::string(28, '9') + "4", "0." + std::string(28, '9'), 28},
        // Every later digit and underscore is dropped.
        {"0." + zeros(28) + "5" + "999_999", "0." + zeros(27) + "1", 28},
        {"0." + zeros(28) + "4" + "999_999", "0." + zeros(28), 28},
        // Underscores in the rounding place are skipped to find the digit.
        {one_28 + "_5", "1." + zeros(27) + "1", 28},
        {one_28 + "__5", "1." + zeros(27) + "1", 28},
        {one_28 + "5", "1." + zeros(27) + "1", 28},
        {one_28 + "4", one_28, 28},
        {one_28 + "_4_9", one_28, 28},
        // The text may end at the rounding place.
        {one_28 + "_", one_28, 28},
        {one_28 + "__", one_28, 28},
    });
}

// A fractional digit that would push the mantissa past 2^96-1 becomes the rounding digit, and the
// scale drops. For example, "…033.6" would need 79228162514264337593543950336, so it rounds to
// "…034" at scale 0. "…033.55" fits at one place but rounding overflows, so it too drops to scale
// 0.
TEST(DecimalFromStr, MantissaCapacity) {
    expect_reads({
        {max96, max96, 0},
        {"-" + max96, "-" + max96, 0},
        {"+" + max96 + ".", max96, 0},
        {"0000" + max96, max96, 0},
        {"79228162514264337593543950334", "79228162514264337593543950334", 0},
        {"7922816251426433759354395033.5", "7922816251426433759354395033.5", 1},
        {"7.9228162514264337593543950335", "7.9228162514264337593543950335", 28},
        // A fractional digit that does not fit is the rounding digit.
        {max96 + ".4", max96, 0},
        {max96 + ".49", max96, 0},
        {max96 + ".0_0", max96, 0},
        {"7922816251426433759354395033.6", "7922816251426433759354395034", 0},
        {"7922816251426433759354395033.4", "7922816251426433759354395033.4", 1},
        {"7922816251426433759354395034.1", "7922816251426433759354395034", 0},
        {"-7922816251426433759354395034.4", "-7922816251426433759354395034", 0},
        {"7922816251426433759354395033.55", "7922816251426433759354395034", 0},
        {"7922816251426433759354395033.54", "7922816251426433759354395033.5", 1},
        {"-7922816251426433759354395033.55", "-7922816251426433759354395034", 0},
        {"9999999999999999999999999999.9", "1" + zeros(28), 0},
        {"0.79228162514264337593543950335", "0.7922816251426433759354395034", 28},
        {"7.92281625142643375935439503355", "7.922816251426433759354395034", 27},
        {"7.92281625142643375935439503354", "7.9228162514264337593543950335", 28},
    });
}

// The scale becomes the fractional digit count minus the exponent. When that goes below zero, the
// mantissa is multiplied instead. For example, "1.5e3" gives 15 at scale 1, times 10^2, which is
// 1500 at scale 0. "1.50e-2" gives 150 at scale 2+2 = 4, "0.0150". An exponent may have leading
// zeros and a sign, but no underscores.
TEST(DecimalFromStr, ScientificReading) {
    expect_reads({
        {"1e3", "1000", 0},
        {"1E3", "1000", 0},
        {"1.5e+2", "150", 0},
        {"-1e-2", "-0.01", 2},
        {"1e-3", "0.001", 3},
        {"1.50e-2", "0.0150", 4},
        {"1.50e1", "15.0", 1},
        {"120e-1", "12.0", 1},
        {"1.5e0", "1.5", 1},
        {"1.5e-0", "1.5", 1},
        {"1.5e+0", "1.5", 1},
        {"1.5e3", "1500", 0},
        {"1.50e3", "1500", 0},
        {"0.10e3", "100", 0},
        {"1.500e2", "150.0", 1},
        {"1_e2", "100", 0},
        {"1.e2", "100", 0},
        {".5e1", "5", 0},
        {"1e0000000003", "1000", 0},
        {"1e-0000000003", "0.001", 3},
        {"1e28", "1" + zeros(28), 0},
        {"1e+028", "1" + zeros(28), 0},
        {"1e-28", "0." + zeros(27) + "1", 28},
        {"0.1e28", "1" + zeros(27), 0},
        {"7.9e28", "79" + zeros(27), 0},
        {"7.9228162514264337593543950335e28", max96, 0},
        {"-7.9228162514264337593543950335E+28", "-" + max96, 0},
        {"7922816251426433759354395033.5e1", max96, 0},
        {max96 + "e-28", "7.9228162514264337593543950335", 28},
        {"0e28", "0", 0},
        {"0e-28", "0." + zeros(28), 28},
        // The plain reading fails on the exponent; the base is rounded.
        {one_28 + "0e5", "100000." + zeros(23), 23},
        {one_28 + "5e1", "10.000000000000000000000000001", 27},
    });
}

// Besides the grammar errors, the exponent must lie within -28..28 even for zero. The resulting
// scale must not exceed 28 ("0.1e-28"). The value must fit 2^96-1 ("8e28"). A rounding that
// overflows with no place left to drop ("max96.5") is rejected.
TEST(DecimalFromStr, RejectsWhatNeitherReadingAccepts) {
    const std::vector<std::string> rows = {
        "",
        " 1",
        "1 ",
        "\t1",
        "1,5",
        "1 000",
        "0x10",
        "1.2.3",
        "1..2",
        "+",
        "-",
        ".",
        "+.",
        "-.",
        "_1",
        "-_1",
        "+_1",
        "._5",
        "_",
        "e5",
        "e3",
        "E",
        "+-1",
        "-+1",
        "--1",
        "1-",
        "1+",
        "1.5f",
        "NaN",
        "inf",
        "\xC2\xA0" "1.5",
        "1.5\xC2\xA0",
        "\xD9\xA1",   // ARABIC-INDIC DIGIT ONE
        // Exponent grammar.
        "1e",
        "1E",
        "1e+",
        "1e-",
        "1e3.5",
        "1e_2",
        "1e2_",
        "1e 2",
        "1e2 ",
        "1 e2",
        "1ee2",
        "1e2e3",
        "1eE2",
        "1e--2",
        "1e+-2",
        "1e-+2",
        "1e++2",
        "1e0x1",
        "_1e2",
        ".e2",
        "-e2",
        "1,5e2",
        // Exponent limits.
        "1e29",
        "1e+29",
        "0.1e29",
        "0e29",
        "1e-29",
        "0e-29",
        "0.1e-28",
        "10e-29",
        "9e28",
        "8e28",
        "7.9228162514264337593543950336e28",
        "1e4294967295",
        "1e4294967296",
        "1e-4294967296",
        "0e-4294967295",
        "1e99999999999999999999999",
        // Mantissa capacity.
        "79228162514264337593543950336",
        "-79228162514264337593543950336",
        "100000000000000000000000000000",
        max96 + "0",
        max96 + ".5",
        max96 + ".9",
        "-" + max96 + ".5",
        "99999999999999999999999999999.9",
        // After the last fractional place.
        one_28 + "x",
        one_28 + " ",
        one_28 + ".",
        one_28 + "0x",
        one_28 + "_x",
        one_28 + "5x",
        one_28 + "5.",
        one_28 + "5,",
        max96 + ".4x",
        max96 + ".4.",
        "0." + zeros(28) + "5 ",
    };
    for (const auto& text : rows) {
        SCOPED_TRACE("text " + text);
        const auto result = kalvorn::decimal_from_str(text);
        // The message, and with it value(), is evaluated only when the expectation fails, which is
        // when a value is present.
        EXPECT_FALSE(result.has_value()) << kalvorn::decimal_text(result.value());
    }
}

TEST(DecimalFromStr, ErrorTextQuotesTheWholeValue) {
    const struct {
        std::string text;
        std::string quoted;
    } rows[] = {
        {"1,5", "\"1,5\""},
        {"", "\"\""},
        {"\xC2\xA0" "1.5", "\"\\u{a0}1.5\""},
        {"1.5\xC2\xA0", "\"1.5\\u{a0}\""},
        {" 1 ", "\" 1 \""},
        {"abc'", "\"abc'\""},
        {"1e29", "\"1e29\""},
        {"a\"b", "\"a\\\"b\""},
        {"a\\b", "\"a\\\\b\""},
        {"\t1\r\n", "\"\\t1\\r\\n\""},
    };
    for (const auto& row : rows) {
        const auto result = kalvorn::decimal_from_str(row.text);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), "invalid value: string " + row.quoted +
                                      ", expected a Decimal type representing a fixed-point number");
    }
}

// Checks the raw limbs, not only the text. "-max96.4" rounds down and keeps its sign, and "-0.00"
// comes back as zero at scale 2 with negative cleared.
TEST(DecimalFromStr, KeepsTheExactMantissa) {
    const struct {
        std::string text;
        Decimal expected;
    } rows[] = {
        {max96, make(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)},
        {"-" + max96 + ".4", make(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0, true)},
        {"4294967296", make(0, 1, 0, 0)},
        {"18446744073709551616", make(0, 0, 1, 0)},
        {"18446744073709551615", make(0xFFFFFFFF, 0xFFFFFFFF, 0, 0)},
        {"1e28", make(0x10000000, 0x3E250261, 0x204FCE5E, 0)},
        {one_28, make(0x10000000, 0x3E250261, 0x204FCE5E, 28)},
        {"1.50", make(150, 0, 0, 2)},
        {"-0.00", make(0, 0, 0, 2)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("text " + row.text);
        const auto result = kalvorn::decimal_from_str(row.text);
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(result->lo, row.expected.lo);
        EXPECT_EQ(result->mid, row.expected.mid);
        EXPECT_EQ(result->hi, row.expected.hi);
        EXPECT_EQ(result->scale, row.expected.scale);
        EXPECT_EQ(result->negative, row.expected.negative);
    }
}

// The text form read back gives the same mantissa, scale and sign.
TEST(DecimalFromStr, ReadsItsOwnTextBack) {
    // A fixed seed makes any failing text reproducible from run to run.
    std::mt19937 gen(20240201);
    std::uniform_int_distribution<std::uint32_t> limb;
    std::uniform_int_distribution<int> scale_of(0, 28);
    std::uniform_int_distribution<int> width(0, 3);
    for (int i = 0; i < 100000; ++i) {
        // Mantissas of every size: 0, 1, 2 or 3 limbs in use.
        const int used = width(gen);
        // The count of limbs in use, from 0 to 3, is drawn first, so small mantissas appear as
        // often as full 96-bit ones, at every scale from 0 to 28.
        Decimal d = make(used > 0 ? limb(gen) : 0, used > 1 ? limb(gen) : 0, used > 2 ? limb(gen) : 0,
                         static_cast<std::uint8_t>(scale_of(gen)));
        // Only nonzero values get a sign, since the reader never gives a negative zero and the
        // check at the end would fail.
        d.negative = !d.is_zero() && (limb(gen) & 1) != 0;
        const std::string text = kalvorn::decimal_text(d);
        const auto back = kalvorn::decimal_from_str(text);
        ASSERT_TRUE(back.has_value()) << text;
        ASSERT_EQ(back->lo, d.lo) << text;
        ASSERT_EQ(back->mid, d.mid) << text;
        ASSERT_EQ(back->hi, d.hi) << text;
        ASSERT_EQ(back->scale, d.scale) << text;
        ASSERT_EQ(back->negative, d.negative) << text;
        // Equal limbs must also compare equal by value.
        ASSERT_EQ(kalvorn::decimal_cmp(*back, d), std::strong_ordering::equal) << text;
    }
}

// ---------------------------------------------------------------------------
// Comparison by value.

Decimal read(const std::string& text) {
    // The failure is recorded without stopping the test, and a default Decimal is returned so the
    // remaining comparisons still run.
    auto result = kalvorn::decimal_from_str(text);
    EXPECT_TRUE(result.has_value()) << text;
    return result.has_value() ? *result : Decimal{};
}

// Turns an ordering into a word so that EXPECT_STREQ prints a readable mismatch.
const char* name(std::strong_ordering o) {
    if (o == std::strong_ordering::less) return "less";
    if (o == std::strong_ordering::greater) return "greater";
    return "equal";
}

// The rows compare values across different scales ("1" against one_28), across signs, and just
// past rounding edges ("12.345" against 12.3449…).
TEST(DecimalCmp, ComparesByValue) {
    constexpr auto lt = std::strong_ordering::less;
    constexpr auto eq = std::strong_ordering::equal;
    constexpr auto gt = std::strong_ordering::greater;
    const struct {
        std::string a;
        std::string b;
        std::strong_ordering expected;
    } rows[] = {
        {"1.5", "1.50", eq},
        {"1.0", "1.00", eq},
        {"1", one_28, eq},
        {"0", "-0.00", eq},
        {"0", "0." + zeros(28), eq},
        {"2", "10", lt},
        {"-2", "-10", gt},
        {"-0." + zeros(27) + "1", "0", lt},
        {"0." + zeros(27) + "1", "0", gt},
        {"-0." + zeros(27) + "1", "0.00", lt},
        {"-1", "1", lt},
        {"-" + max96, max96, lt},
        {"-" + max96, "-0", lt},
        {max96, "79228162514264337593543950334", gt},
        {max96, "7922816251426433759354395033.5", gt},
        {max96, "7.9228162514264337593543950335", gt},
        {"-" + max96, "-7.9228162514264337593543950335", lt},
        {"7922816251426433759354395033.5", "7922816251426433759354395033.50", eq},
        {"1" + zeros(28), one_28, gt},
        {"1e28", "1" + zeros(28), eq},
        {"1e-28", "0." + zeros(27) + "1", eq},
        {"0." + zeros(27) + "1", "0." + zeros(27) + "2", lt},
        {"1.0000000000000000000000000001", "1", gt},
        {"-1.0000000000000000000000000001", "-1", lt},
        {"12.345", "12.3449999999999999999999999", gt},
        {"1.5e3", "1500.000", eq},
        {"123456789.123456789", "123456789.12345678900", eq},
        {"123456789.123456789", "123456789.12345678901", lt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.a + " vs " + row.b);
        const Decimal a = read(row.a);
        const Decimal b = read(row.b);
        EXPECT_STREQ(name(kalvorn::decimal_cmp(a, b)), name(row.expected));
        // 0 <=> expected reverses the ordering (less becomes greater), so swapping the operands
        // must flip the result.
        EXPECT_STREQ(name(kalvorn::decimal_cmp(b, a)), name(0 <=> row.expected));
        EXPECT_STREQ(name(kalvorn::decimal_cmp(a, a)), "equal");
    }
}

TEST(DecimalCmp, WideScalesDoNotOverflow) {
    // The largest mantissa at scale 28 against the largest at scale 0, and a
    // hand-made sign on a zero, which still equals every zero.
    const Decimal big = make(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0);
    // To compare this at one scale, the scale-0 value would have to be multiplied by 10^28, which
    // needs about 190 bits, far more than the 96-bit mantissa holds.
    const Decimal small = make(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 28);
    EXPECT_EQ(kalvorn::decimal_cmp(small, big), std::strong_ordering::less);
    EXPECT_EQ(kalvorn::decimal_cmp(big, small), std::strong_ordering::greater);
    const Decimal tiny = make(1, 0, 0, 28);
    EXPECT_EQ(kalvorn::decimal_cmp(tiny, big), std::strong_ordering::less);
    // A zero built with its sign set must still equal an unsigned zero, sit below the smallest
    // positive value and sit above -1.
    const Decimal signed_zero = make(0, 0, 0, 5, true);
    EXPECT_EQ(kalvorn::decimal_cmp(signed_zero, make(0, 0, 0, 0)), std::strong_ordering::equal);
    EXPECT_EQ(kalvorn::decimal_cmp(signed_zero, tiny), std::strong_ordering::less);
    EXPECT_EQ(kalvorn::decimal_cmp(make(1, 0, 0, 0, true), signed_zero), std::strong_ordering::less);
}

}  // namespace
