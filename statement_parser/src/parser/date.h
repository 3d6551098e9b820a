// File: date.h
// Calendar dates of the proleptic Gregorian calendar, years -262143 to
// 262142, read from the fixed format "%d.%m.%Y" and written in the ISO 8601
// calendar form.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "parser/result.h"

namespace kalvorn {

struct Date {
    std::int32_t year;
    std::uint8_t month;  // 1..12
    std::uint8_t day;    // 1..31
    friend constexpr auto operator<=>(const Date&, const Date&) = default;
};

inline constexpr std::int32_t min_date_year = -262143;
inline constexpr std::int32_t max_date_year = 262142;

enum class DateErrorKind : std::uint8_t {
    OutOfRange,     // a field outside its range, or a day the month lacks
    Impossible,     // never with the fixed format
    NotEnough,      // never with the fixed format
    Invalid,        // an unexpected character where a number or a dot belongs
    TooShort,       // the text ends before the year is read
    TooLong,        // characters after the year
    BadFormat,      // never with the fixed format
};

inline constexpr std::array<std::string_view, 7> date_error_texts = {
    "input is out of range",
    "no possible date and time matching input",
    "input is not enough for unique date and time",
    "input contains invalid characters",
    "premature end of input",
    "trailing input",
    "bad or unsupported format string",
};

[[nodiscard]] Expected<Date, DateErrorKind> parse_date_value(std::string_view text) noexcept;
std::string_view date_parse_error_text(DateErrorKind kind) noexcept;
std::string empty_date_error();

// A blank text is "empty string is not a valid date".
[[nodiscard]] Expected<Date, std::string> parse_required_date(std::string_view text);
// A blank text gives an absent date.
[[nodiscard]] Expected<std::optional<Date>, std::string> parse_optional_date(std::string_view text);

// "2024-02-01"; years outside 0..9999 with a sign and at least four digits.
void append_iso_date(std::string& out, Date date);
std::string iso_date_text(Date date);

}  // namespace kalvorn
