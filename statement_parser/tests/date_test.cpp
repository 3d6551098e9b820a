// Reading dates, and the ISO date text.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "parser/date.h"

namespace {

using kalvorn::Date;
using kalvorn::DateErrorKind;

// Builds a readable trace label for a row. Bytes 0x20..0x7E are kept as they are, and every other
// byte is written as \xHH in upper-case hex, including NUL and each byte of a UTF-8 sequence. The
// result is wrapped in double quotes, so "\xC2\xA0" "01" shows as "\xC2\xA001". Quote and
// backslash characters inside the text are not escaped.
std::string show(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F) {
            out.push_back(c);
        } else {
            // The longest piece is "\xFF": four characters plus the terminating NUL, so eight
            // bytes leave room to spare.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", b);
            out += buf;
        }
    }
    return "\"" + out + "\"";
}

// One accepted input together with the date the reader must produce from it.
struct ValidRow {
    std::string_view text;
    Date expected;
};

// Narrows month and day to uint8_t so the tables can list plain numbers. It is constexpr so that
// every row is a constant. All rows pass months 1..12 and days 1..31, well inside the byte range.
constexpr Date ymd(std::int32_t y, unsigned m, unsigned d) {
    return Date{y, static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(d)};
}

// Accepted forms, as the rows show: white space (ASCII or one of the listed Unicode spaces) may
// come before each number; day and month take one or two digits. A year with a sign may have any
// length, leading zeros included. A year without a sign has at most four digits. The year range
// runs from -262143 to +262142; the error rows reject 262143 and -262144.
const ValidRow valid_rows[] = {
    {"01.02.2024", ymd(2024, 2, 1)},
    {"1.2.2024", ymd(2024, 2, 1)},
    {" 1. 2. 2024", ymd(2024, 2, 1)},
    {"\t1.\n2.\r2024", ymd(2024, 2, 1)},
    {"  01.  02.   2024", ymd(2024, 2, 1)},
    // Unicode white space before a number is skipped.
    {"\xC2\xA0" "01.02.2024", ymd(2024, 2, 1)},           // U+00A0
    {"01.\xE3\x80\x80" "02.2024", ymd(2024, 2, 1)},       // U+3000
    {"01.02.\xC2\x85" "2024", ymd(2024, 2, 1)},           // U+0085
    {"\v01.02.2024", ymd(2024, 2, 1)},                    // vertical tab
    {"\f01.02.\xE2\x80\xAF" "2024", ymd(2024, 2, 1)},     // form feed, U+202F
    {"\xE1\x9A\x80" "01.02.2024", ymd(2024, 2, 1)},       // U+1680
    {"\xE2\x80\x80\xE2\x80\x8A" "01.02.2024", ymd(2024, 2, 1)},  // U+2000, U+200A
    {"\xE2\x80\xA8\xE2\x80\xA9\xE2\x81\x9F" "01.02.2024", ymd(2024, 2, 1)},  // U+2028/9, U+205F
    // Leap years.
    {"29.02.2000", ymd(2000, 2, 29)},
    {"29.02.2024", ymd(2024, 2, 29)},
    {"29.02.0", ymd(0, 2, 29)},
    {"29.02.-4", ymd(-4, 2, 29)},
    {"29.02.-400", ymd(-400, 2, 29)},
    {"29.02.-262140", ymd(-262140, 2, 29)},
    {"29.02.+262140", ymd(262140, 2, 29)},
    // Month lengths.
    {"31.01.2023", ymd(2023, 1, 31)},
    {"28.02.2023", ymd(2023, 2, 28)},
    {"30.04.2024", ymd(2024, 4, 30)},
    {"31.12.2024", ymd(2024, 12, 31)},
    // Year forms.
    {"01.02.+20245", ymd(20245, 2, 1)},
    {"01.02.024", ymd(24, 2, 1)},
    {"01.02.24", ymd(24, 2, 1)},
    {"01.02.0", ymd(0, 2, 1)},
    {"01.02.-0", ymd(0, 2, 1)},
    {"01.02.+0", ymd(0, 2, 1)},
    {"01.02.0000", ymd(0, 2, 1)},
    {"01.02.9999", ymd(9999, 2, 1)},
    {"01.02.-1", ymd(-1, 2, 1)},
    {"01.02.+2024", ymd(2024, 2, 1)},
    {"01.02. +2024", ymd(2024, 2, 1)},
    {"01.02. -2024", ymd(-2024, 2, 1)},
    {"01.02.-00000000000000002024", ymd(-2024, 2, 1)},   // twenty digits, leading zeros
    {"01.02.+000000000000000000000000000000001", ymd(1, 2, 1)},
    // Year limits.
    {"31.12.+262142", ymd(262142, 12, 31)},
    {"01.01.-262143", ymd(-262143, 1, 1)},
    {"31.12.-262143", ymd(-262143, 12, 31)},
    {"01.01.+262142", ymd(262142, 1, 1)},
};

// SCOPED_TRACE labels any failure with the row's text. ASSERT_TRUE returns from the test at the
// first rejected row, so later rows go unchecked until that row passes. The streamed error() is
// evaluated only when the assertion fails, that is, only when there is no value.
TEST(ParseDateValue, ReadsValidDates) {
    for (const auto& row : valid_rows) {
        SCOPED_TRACE(show(row.text));
        const auto result = kalvorn::parse_date_value(row.text);
        ASSERT_TRUE(result.has_value()) << "kind " << static_cast<int>(result.error());
        // The fields are compared one at a time, so a mismatch names the field that differs, not
        // just two dates.
        EXPECT_EQ(result->year, row.expected.year);
        EXPECT_EQ(result->month, row.expected.month);
        EXPECT_EQ(result->day, row.expected.day);
    }
}

// One rejected input together with the first error kind the reader must report for it.
struct ErrorRow {
    std::string_view text;
    DateErrorKind expected;
};

// Short aliases keep each error row on one line.
constexpr auto OutOfRange = DateErrorKind::OutOfRange;
constexpr auto Invalid = DateErrorKind::Invalid;
constexpr auto TooShort = DateErrorKind::TooShort;
constexpr auto TooLong = DateErrorKind::TooLong;

// The rows fix the order of the checks. A day or month is range-tested as soon as it is read
// ("32x" is OutOfRange, not Invalid). Trailing text is caught before the date is tested for
// existence ("31.02.2024x" is TooLong). A year that overflows 32 bits is caught before trailing
// text ("+2147483648x" is OutOfRange, while "-2147483648x" fits and is TooLong). White space is
// only allowed before a number: before a dot it is Invalid, and after the year it is TooLong.
const ErrorRow error_rows[] = {
    // White space before a dot, after the year.
    {"01 .02.2024", Invalid},
    {"01.02 .2024", Invalid},
    {"01.02.2024 ", TooLong},
    {"01.02.2024\xC2\xA0", TooLong},
    {"01.02.2024\n", TooLong},
    // Characters that are not white space.
    {"\xE2\x80\x8B" "01.02.2024", Invalid},   // U+200B
    {"01.\xE2\x80\x8B" "02.2024", Invalid},
    {"\xEF\xBB\xBF" "01.02.2024", Invalid},   // U+FEFF
    {"\xFF" "01.02.2024", Invalid},           // not UTF-8
    {"\xC2" "01.02.2024", Invalid},           // truncated sequence
    // Day and month digits.
    {"001.02.2024", OutOfRange},
    {"123.01.2024", Invalid},
    {"1.123.2024", Invalid},
    {"1a.02.2024", Invalid},
    {"a1.02.2024", Invalid},
    // Ranges of day and month, and dates that do not exist.
    {"00.01.2024", OutOfRange},
    {"32.01.2024", OutOfRange},
    {"99.01.2024", OutOfRange},
    {"01.00.2024", OutOfRange},
    {"01.13.2024", OutOfRange},
    {"31.04.2024", OutOfRange},
    {"31.06.2024", OutOfRange},
    {"31.09.2024", OutOfRange},
    {"31.11.2024", OutOfRange},
    {"30.02.2024", OutOfRange},
    {"29.02.2023", OutOfRange},
    {"29.02.1900", OutOfRange},
    {"29.02.2100", OutOfRange},
    {"29.02.-1", OutOfRange},
    {"29.02.-100", OutOfRange},
    {"29.02.-262142", OutOfRange},
    // The range test of a day comes at once.
    {"00", OutOfRange},
    {"32", OutOfRange},
    {"32.", OutOfRange},
    {"32x", OutOfRange},
    {"01.13", OutOfRange},
    {"01.00x", OutOfRange},
    // The trailing test comes before the existence test...
    {"31.02.2024x", TooLong},
    {"01.01.+262143 ", TooLong},
    {"01.02.+2147483647x", TooLong},
    // ...and the 32-bit test of the year before the trailing test.
    {"01.02.+2147483648x", OutOfRange},
    {"01.02.+99999999999999999999x", OutOfRange},
    {"01.02.-2147483649x", OutOfRange},
    {"01.02.-2147483648x", TooLong},
    // Year limits.
    {"01.01.+262143", OutOfRange},
    {"01.01.-262144", OutOfRange},
    {"31.12.+2147483647", OutOfRange},
    {"01.01.-2147483648", OutOfRange},
    {"01.02.+2147483648", OutOfRange},
    {"01.02.-2147483649", OutOfRange},
    {"01.02.+9223372036854775807", OutOfRange},   // fits 64 bits, not 32
    {"01.02.-9223372036854775808", OutOfRange},   // overflows 64 bits as read
    {"01.02.+10000000000000000000", OutOfRange},   // twenty digits
    {"01.02.-99999999999999999999", OutOfRange},
    // An unsigned year has at most four digits.
    {"01.02.20245", TooLong},
    {"31.12.262142", TooLong},
    {"01.02.2024.", TooLong},
    // Signs.
    {"+01.02.2024", Invalid},
    {"-01.02.2024", Invalid},
    {"01.+02.2024", Invalid},
    {"01.02.+ 2024", Invalid},
    {"01.02.- 2024", Invalid},
    {"01.02.+-2024", Invalid},
    {"01.02.--2024", Invalid},
    {"01.02.+x", Invalid},
    {"01.02.x", Invalid},
    // Premature end.
    {"", TooShort},
    {" ", TooShort},
    {"\xC2\xA0\t", TooShort},
    {"01", TooShort},
    {"1", TooShort},
    {"01.", TooShort},
    {"01. ", TooShort},
    {"01.02", TooShort},
    {"01.02.", TooShort},
    {"01.02. ", TooShort},
    {"01.02.+", TooShort},
    {"01.02.-", TooShort},
    // Other separators and scripts.
    {"01,02,2024", Invalid},
    {"01-02-2024", Invalid},
    {"01/02/2024", Invalid},
    {"01..02.2024", Invalid},
    {"01.02..2024", Invalid},
    {"\xD9\xA1.02.2024", Invalid},           // ARABIC-INDIC DIGIT ONE
    {"01.\xEF\xBC\x90\xEF\xBC\x92.2024", Invalid},   // FULLWIDTH DIGIT ZERO, TWO
    {"01.02.\xDB\xB2\xDB\xB0\xDB\xB2\xDB\xB4", Invalid},  // EXTENDED ARABIC-INDIC 2024
    {"2024-02-01", Invalid},
};

// The kinds are compared as int so that a mismatch prints two numbers that can be checked against
// the enum order fixed in DateErrorText.
TEST(ParseDateValue, ReportsTheFirstFailureKind) {
    for (const auto& row : error_rows) {
        SCOPED_TRACE(show(row.text));
        const auto result = kalvorn::parse_date_value(row.text);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(static_cast<int>(result.error()), static_cast<int>(row.expected));
    }
}

// The first 10 characters of the backing string are exactly "01.02.2024". If the reader looked
// past the end of the view, it would meet " and more" and report TooLong.
TEST(ParseDateValue, ReadsOnlyTheGivenView) {
    // The view ends before the trailing characters of its backing text.
    const std::string backing = "01.02.2024 and more";
    const auto result = kalvorn::parse_date_value(std::string_view(backing).substr(0, 10));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, ymd(2024, 2, 1));
    // An embedded NUL is an ordinary character.
    const auto with_nul = kalvorn::parse_date_value(std::string_view("01.02.2024\0", 11));
    ASSERT_FALSE(with_nul.has_value());
    EXPECT_EQ(with_nul.error(), DateErrorKind::TooLong);
}

// Lists all seven kinds in enum order with their exact text. This includes Impossible, NotEnough
// and BadFormat, which no parse_date_value row produces.
TEST(DateErrorText, GivesTheTextOfEveryKind) {
    const struct {
        DateErrorKind kind;
        std::string_view text;
    } rows[] = {
        {DateErrorKind::OutOfRange, "input is out of range"},
        {DateErrorKind::Impossible, "no possible date and time matching input"},
        {DateErrorKind::NotEnough, "input is not enough for unique date and time"},
        {DateErrorKind::Invalid, "input contains invalid characters"},
        {DateErrorKind::TooShort, "premature end of input"},
        {DateErrorKind::TooLong, "trailing input"},
        {DateErrorKind::BadFormat, "bad or unsupported format string"},
    };
    // Counts up from 0, so each kind's underlying value must equal its position in the table. This
    // fixes the numbering 0..6 that ReportsTheFirstFailureKind relies on when it compares ints.
    int code = 0;
    for (const auto& row : rows) {
        EXPECT_EQ(static_cast<int>(row.kind), code++);
        EXPECT_EQ(kalvorn::date_parse_error_text(row.kind), row.text);
    }
    EXPECT_EQ(kalvorn::empty_date_error(), "empty string is not a valid date");
}

// The three row shapes are: a date with an empty error (success); no date with error text (a
// reader failure with that text); no date with an empty error (a blank input).
struct ConversionRow {
    std::string_view text;
    std::optional<Date> date;   // absent: a blank text
    std::string_view error;     // empty: no error
};

// Blank means empty or white space only, Unicode spaces such as U+00A0 and U+3000 included. U+200B
// counts as not blank, so it reaches the reader and fails as invalid characters.
const ConversionRow conversion_rows[] = {
    {"01.02.2024", ymd(2024, 2, 1), ""},
    {" 1.2.2024", ymd(2024, 2, 1), ""},
    {"\xC2\xA0" "31.12.+262142", ymd(262142, 12, 31), ""},
    {"01.02.2024 ", std::nullopt, "trailing input"},
    {"32.01.2024", std::nullopt, "input is out of range"},
    {"01-02-2024", std::nullopt, "input contains invalid characters"},
    {"01.02.", std::nullopt, "premature end of input"},
    {"\xE2\x80\x8B", std::nullopt, "input contains invalid characters"},   // U+200B is not blank
    {"", std::nullopt, ""},
    {" ", std::nullopt, ""},
    {"\t\r\n \xC2\xA0\xE3\x80\x80", std::nullopt, ""},
};

// Blank text is an error here, using empty_date_error's text. Every other failure carries
// date_parse_error_text of the reader's kind.
TEST(ParseRequiredDate, ReadsOrGivesTheErrorText) {
    for (const auto& row : conversion_rows) {
        SCOPED_TRACE(show(row.text));
        const auto result = kalvorn::parse_required_date(row.text);
        if (row.date) {
            ASSERT_TRUE(result.has_value()) << result.error();
            EXPECT_EQ(*result, *row.date);
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), row.error.empty() ? "empty string is not a valid date" : row.error);
        }
    }
}

// The same rows, but blank text succeeds with an empty optional. value() is compared with
// row.date, so blank rows expect nullopt and dated rows expect the date.
TEST(ParseOptionalDate, BlankIsAbsent) {
    for (const auto& row : conversion_rows) {
        SCOPED_TRACE(show(row.text));
        const auto result = kalvorn::parse_optional_date(row.text);
        if (!row.error.empty()) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), row.error);
        } else {
            ASSERT_TRUE(result.has_value()) << result.error();
            EXPECT_EQ(result.value(), row.date);
        }
    }
}

// The leap rule, written independently of the reader: year 0 and negative
// years included.
bool leap(std::int32_t y) {
    // C++ % truncates toward zero, so a negative year gives a remainder of zero or below, and the
    // == 0 tests still work. For example, -400 is leap, -100 is not, -4 is leap, and -1 % 4 == -1
    // is not.
    if (y % 400 == 0) return true;
    if (y % 100 == 0) return false;
    return y % 4 == 0;
}

// Covers 4801 years, 0 and negative years included. Each year must be accepted exactly when it is
// leap, and a rejection must be OutOfRange, not a parse error.
TEST(ParseDateValue, LeapYearsIncludingNegativeOnes) {
    for (std::int32_t year = -2400; year <= 2400; ++year) {
        char text[32];
        // %+d always writes a sign ("29.02.+2024", "29.02.+0", "29.02.-4"), so years above four
        // digits stay within the signed form.
        std::snprintf(text, sizeof text, "29.02.%+d", static_cast<int>(year));
        SCOPED_TRACE(text);
        const auto result = kalvorn::parse_date_value(text);
        EXPECT_EQ(result.has_value(), leap(year));
        if (!result.has_value()) {
            EXPECT_EQ(result.error(), DateErrorKind::OutOfRange);
        }
    }
}

// Every calendar day of years 0..9999, written DD.MM.YYYY, reads back as
// itself, and its ISO text is YYYY-MM-DD. Day numbers up to 31 are tried in
// every month, so the month lengths are checked too: the accepted days of a
// month run from 1 without a gap, and the year total is 365 or 366.
TEST(ParseDateValue, ExhaustiveRoundTripOfYears0To9999) {
    // previous carries the last accepted date across months and years, so the ordering check spans
    // the whole run.
    long total = 0;
    std::optional<Date> previous;
    for (std::int32_t year = 0; year <= 9999; ++year) {
        int days_in_year = 0;
        for (unsigned month = 1; month <= 12; ++month) {
            // Set by the first rejected day of a month. An accepted day after it fails
            // ASSERT_FALSE(ended), which proves the accepted days form a run starting at 1.
            bool ended = false;
            for (unsigned day = 1; day <= 31; ++day) {
                char text[16];
                // The year is zero-padded to four digits, the most an unsigned year may have: year
                // 24 becomes "01.02.0024". The longest text, "31.12.9999", is 10 characters and
                // fits in 16.
                std::snprintf(text, sizeof text, "%02u.%02u.%04d", day, month, static_cast<int>(year));
                const auto result = kalvorn::parse_date_value(text);
                if (!result.has_value()) {
                    ASSERT_EQ(result.error(), DateErrorKind::OutOfRange) << text;
                    // Every month has at least 28 days, so only days 29..31 may be rejected.
                    ASSERT_GE(day, 29u) << text;
                    ended = true;
                    continue;
                }
                ASSERT_FALSE(ended) << text;
                const Date date = *result;
                ASSERT_EQ(date, ymd(year, month, day)) << text;
                if (previous) {
                    // Strict ordering over every accepted date checks that operator< follows
                    // calendar order across all 3652425 of them.
                    ASSERT_LT(*previous, date) << text;
                }
                previous = date;
                char iso[16];
                // For these years the ISO form is the plain four-digit year: year 9, month 3, day
                // 4 gives "0009-03-04".
                std::snprintf(iso, sizeof iso, "%04d-%02u-%02u", static_cast<int>(year), month, day);
                ASSERT_EQ(kalvorn::iso_date_text(date), iso);
                ++days_in_year;
            }
        }
        // Years divisible by 4 in 0..9999 number 2500. Removing the 75 centuries not divisible by
        // 400 leaves 2425 leap years.
        ASSERT_EQ(days_in_year, leap(year) ? 366 : 365) << year;
        total += days_in_year;
    }
    // 10000 years of 365 days and 2425 leap days.
    EXPECT_EQ(total, 3652425);
}

// A date together with its expected ISO text.
struct IsoRow {
    Date date;
    std::string_view text;
};

// The year is written as four zero-padded digits with no sign for 0..9999. Negative years take '-'
// followed by at least four digits. Years above 9999 take '+', as in "+10000-12-31".
const IsoRow iso_rows[] = {
    {ymd(2024, 2, 1), "2024-02-01"},
    {ymd(9, 3, 4), "0009-03-04"},
    {ymd(0, 1, 1), "0000-01-01"},
    {ymd(999, 12, 31), "0999-12-31"},
    {ymd(9999, 12, 31), "9999-12-31"},
    {ymd(-1, 12, 31), "-0001-12-31"},
    {ymd(-999, 1, 1), "-0999-01-01"},
    {ymd(-10000, 1, 1), "-10000-01-01"},
    {ymd(10000, 12, 31), "+10000-12-31"},
    {ymd(10000, 1, 1), "+10000-01-01"},
    {ymd(262142, 12, 31), "+262142-12-31"},
    {ymd(-262143, 1, 1), "-262143-01-01"},
};

// append_iso_date must keep the existing "x" and add the text after it.
TEST(IsoDateText, WritesYearMonthDay) {
    for (const auto& row : iso_rows) {
        EXPECT_EQ(kalvorn::iso_date_text(row.date), row.text);
        std::string out = "x";
        kalvorn::append_iso_date(out, row.date);
        EXPECT_EQ(out, std::string("x").append(row.text));
    }
}

// The ISO text comes from the parsed value, not from the digits typed: "24" becomes 0024, "-0"
// becomes 0000 and "-00001" becomes -0001.
TEST(IsoDateText, FollowsTheValueNotTheText) {
    const struct {
        std::string_view text;
        std::string_view iso;
    } rows[] = {
        {"1.2.2024", "2024-02-01"},
        {"01.02.24", "0024-02-01"},
        {"01.02.-0", "0000-02-01"},
        {"31.12.+10000", "+10000-12-31"},
        {"01.01.-262143", "-262143-01-01"},
        {"15.06.-00001", "-0001-06-15"},
    };
    for (const auto& row : rows) {
        const auto date = kalvorn::parse_date_value(row.text);
        ASSERT_TRUE(date.has_value()) << row.text;
        EXPECT_EQ(kalvorn::iso_date_text(*date), row.iso);
    }
}

// Ordering runs through the sign boundary: the last day of year -1 comes before the first day of
// year 0.
TEST(Date, ComparesChronologically) {
    EXPECT_LT(ymd(-1, 12, 31), ymd(0, 1, 1));
    EXPECT_LT(ymd(-262143, 1, 1), ymd(-262142, 1, 1));
    EXPECT_LT(ymd(2024, 1, 31), ymd(2024, 2, 1));
    EXPECT_LT(ymd(2024, 2, 1), ymd(2024, 2, 2));
    EXPECT_EQ(ymd(2024, 2, 1), ymd(2024, 2, 1));
    EXPECT_GT(ymd(262142, 12, 31), ymd(262142, 12, 30));
}

}  // namespace
