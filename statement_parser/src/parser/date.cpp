// File: date.cpp
// Reading the fixed format "%d.%m.%Y" and writing the ISO 8601 calendar-date
// text.
#include "parser/date.h"

#include <cstddef>
#include <limits>

#include "parser/unicode.h"

namespace kalvorn {

namespace {

constexpr bool is_ascii_digit(char c) noexcept { return c >= '0' && c <= '9'; }

constexpr bool is_leap_year(std::int32_t year) noexcept {
    // The remainder of a negative year is negative or zero; only zero matters.
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Month is already limited to 1..12 by field(), so the default case covers exactly the 31-day
// months. February follows is_leap_year: 1900 gives 28, since it divides by 100 but not by 400,
// and 2000 gives 29.
constexpr unsigned days_in_month(std::int32_t year, unsigned month) noexcept {
    switch (month) {
        case 2: return is_leap_year(year) ? 29 : 28;
        case 4: case 6: case 9: case 11: return 30;
        default: return 31;
    }
}

// The reading position in the text; every step below either advances it or
// fails with a kind.
class DateScanner {
public:
    // The scanner keeps only a view, so the text must outlive it.
    explicit DateScanner(std::string_view text) noexcept : text_(text) {}

    bool at_end() const noexcept { return pos_ >= text_.size(); }
    // Has no bounds check: every caller tests at_end() first.
    char peek() const noexcept { return text_[pos_]; }
    void skip_white_space() noexcept { pos_ += white_space_prefix(text_, pos_); }

    // Up to `max_digits` ASCII digits, at least one. The caller has checked
    // that the text is not at its end.
    std::optional<DateErrorKind> bounded_number(std::size_t max_digits, std::int64_t& out) noexcept {
        // The first character must be a digit. Reading then stops at max_digits or at the first
        // non-digit, and any further digits are left for the next step. With max_digits 2,
        // "123.01.2024" reads 12 for the day, and dot() then fails on '3' with Invalid.
        if (!is_ascii_digit(peek())) return DateErrorKind::Invalid;
        std::int64_t value = 0;
        for (std::size_t k = 0; k < max_digits && !at_end() && is_ascii_digit(peek()); ++k) {
            value = value * 10 + (peek() - '0');
            ++pos_;
        }
        out = value;
        return std::nullopt;
    }

    // Every following ASCII digit, at least one, into a signed 64-bit value.
    std::optional<DateErrorKind> unbounded_number(std::int64_t& out) noexcept {
        if (at_end()) return DateErrorKind::TooShort;
        if (!is_ascii_digit(peek())) return DateErrorKind::Invalid;
        constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
        std::int64_t value = 0;
        while (!at_end() && is_ascii_digit(peek())) {
            const int digit = peek() - '0';
            // This test keeps value * 10 + digit within INT64_MAX. At value 922337203685477580,
            // digit 7 gives (max - 7) / 10 = 922337203685477580, which is not greater, so
            // INT64_MAX itself is reached; digit 8 gives 922337203685477579, which is exceeded, so
            // the result is OutOfRange.
            if (value > (max - digit) / 10) return DateErrorKind::OutOfRange;
            value = value * 10 + digit;
            ++pos_;
        }
        out = value;
        return std::nullopt;
    }

    // Day or month: white space, then one or two digits in [lo, hi].
    std::optional<DateErrorKind> field(std::int64_t lo, std::int64_t hi, unsigned& out) noexcept {
        // White space is skipped only before the number. Only the fixed range is checked here;
        // whether the day exists in its month waits for the year in parse_date_value.
        skip_white_space();
        if (at_end()) return DateErrorKind::TooShort;
        std::int64_t value = 0;
        if (auto e = bounded_number(2, value)) return e;
        if (value < lo || value > hi) return DateErrorKind::OutOfRange;
        out = static_cast<unsigned>(value);
        return std::nullopt;
    }

    // No white space is skipped here, so "1 .2.2024" fails with Invalid at the space.
    std::optional<DateErrorKind> dot() noexcept {
        if (at_end()) return DateErrorKind::TooShort;
        if (peek() != '.') return DateErrorKind::Invalid;
        ++pos_;
        return std::nullopt;
    }

    std::optional<DateErrorKind> year(std::int32_t& out) noexcept {
        skip_white_space();
        if (at_end()) return DateErrorKind::TooShort;
        std::int64_t value = 0;
        const char first = peek();
        // Only an explicit sign allows more than four year digits. "+300000" passes the int32
        // check below but fails min_date_year/max_date_year in parse_date_value with OutOfRange.
        // "-0" gives year 0.
        if (first == '+' || first == '-') {
            ++pos_;
            if (auto e = unbounded_number(value)) return e;
            if (first == '-') value = -value;  // |value| <= INT64_MAX: no overflow
        } else {
            if (auto e = bounded_number(4, value)) return e;
        }
        // The range is checked before the narrowing cast, so the cast never wraps.
        if (value < std::numeric_limits<std::int32_t>::min() ||
            value > std::numeric_limits<std::int32_t>::max()) {
            return DateErrorKind::OutOfRange;
        }
        out = static_cast<std::int32_t>(value);
        return std::nullopt;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Writes `value` in decimal, at least `min_width` digits, and gives the end.
char* put_digits(char* out, std::uint32_t value, std::size_t min_width) noexcept {
    // Ten places hold any std::uint32_t (4294967295). min_width must not exceed 10; the only
    // caller passes 4. Magnitude 5 writes "0005", and 262143 writes "262143".
    char buf[10];
    std::size_t n = 0;
    do {
        buf[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (; n < min_width; ++n) buf[n] = '0';
    while (n > 0) *out++ = buf[--n];
    return out;
}

// Writes exactly two digits, so value must be below 100; month and day always are.
char* put_two_digits(char* out, unsigned value) noexcept {
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
    return out + 2;
}

Expected<std::optional<Date>, std::string> read_optional(std::string_view text) {
    // A text that trims to nothing gives an absent date rather than an error. Otherwise the
    // untrimmed text is parsed, and the scanner skips white space only before each number.
    if (trim(text).empty()) return std::optional<Date>{};
    auto date = parse_date_value(text);
    if (!date) return Err{std::string(date_parse_error_text(date.error()))};
    return std::optional<Date>{*date};
}

}  // namespace

Expected<Date, DateErrorKind> parse_date_value(std::string_view text) noexcept {
    DateScanner scan(text);
    unsigned day = 0;
    unsigned month = 0;
    std::int32_t year = 0;
    if (auto e = scan.field(1, 31, day)) return Err{*e};
    if (auto e = scan.dot()) return Err{*e};
    if (auto e = scan.field(1, 12, month)) return Err{*e};
    if (auto e = scan.dot()) return Err{*e};
    if (auto e = scan.year(year)) return Err{*e};
    if (!scan.at_end()) return Err{DateErrorKind::TooLong};
    // The limits are checked only after the whole text is consumed. "29.02.2023" ends here with
    // OutOfRange, while "29.02.2024" passes.
    if (year < min_date_year || year > max_date_year || day > days_in_month(year, month)) {
        return Err{DateErrorKind::OutOfRange};
    }
    return Date{year, static_cast<std::uint8_t>(month), static_cast<std::uint8_t>(day)};
}

std::string_view date_parse_error_text(DateErrorKind kind) noexcept {
    const auto index = static_cast<std::size_t>(kind);
    // Every kind has a text; an impossible value gets the last one.
    return date_error_texts[index < date_error_texts.size() ? index : date_error_texts.size() - 1];
}

std::string empty_date_error() { return "empty string is not a valid date"; }

Expected<Date, std::string> parse_required_date(std::string_view text) {
    // A blank text gets its own message instead of one of the kind texts.
    if (trim(text).empty()) return Err{empty_date_error()};
    auto date = parse_date_value(text);
    if (!date) return Err{std::string(date_parse_error_text(date.error()))};
    return *date;
}

Expected<std::optional<Date>, std::string> parse_optional_date(std::string_view text) {
    return read_optional(text);
}

void append_iso_date(std::string& out, Date date) {
    // Sign, six year digits, two dashes, month and day.
    char buf[13];
    char* p = buf;
    const std::int32_t year = date.year;
    // Years 0..9999 are written as four digits with no sign: 2024 becomes "2024" and 5 becomes
    // "0005". Other years take a sign and at least four digits: -5 becomes "-0005" and 12345
    // becomes "+12345".
    if (year >= 0 && year <= 9999) {
        p = put_two_digits(p, static_cast<unsigned>(year) / 100);
        p = put_two_digits(p, static_cast<unsigned>(year) % 100);
    } else {
        *p++ = year < 0 ? '-' : '+';
        // Negating in unsigned arithmetic avoids signed overflow for any int32 year.
        const std::uint32_t magnitude = year < 0 ? 0u - static_cast<std::uint32_t>(year)
                                                 : static_cast<std::uint32_t>(year);
        p = put_digits(p, magnitude, 4);
    }
    *p++ = '-';
    p = put_two_digits(p, date.month);
    *p++ = '-';
    p = put_two_digits(p, date.day);
    out.append(buf, static_cast<std::size_t>(p - buf));
}

std::string iso_date_text(Date date) {
    std::string out;
    // 16 is more than the 13 characters append_iso_date writes at most.
    out.reserve(16);
    append_iso_date(out, date);
    return out;
}

}  // namespace kalvorn
