// File: decimal.h
// Fixed-point amounts: a sign, a 96-bit mantissa and a scale 0..28. Read from
// plain or scientific notation, compared by value, written as plain text.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "parser/result.h"

namespace kalvorn {

inline constexpr std::uint8_t max_decimal_scale = 28;

struct Decimal {
    std::uint32_t lo = 0;   // mantissa bits 0..31
    std::uint32_t mid = 0;  // mantissa bits 32..63
    std::uint32_t hi = 0;   // mantissa bits 64..95
    std::uint8_t scale = 0;
    bool negative = false;  // never set on a zero

    bool is_zero() const noexcept { return (lo | mid | hi) == 0; }

    // The same representation: sign, scale and mantissa. 1.0 and 1.00 are
    // two representations of one value; decimal_cmp compares values.
    friend bool operator==(const Decimal&, const Decimal&) = default;
};

// The conversion error names the whole value in debug quoting.
[[nodiscard]] Expected<Decimal, std::string> decimal_from_str(std::string_view text);

// By value: 1.0 equals 1.00, and every zero equals every other.
std::strong_ordering decimal_cmp(const Decimal& a, const Decimal& b) noexcept;

// "-1.5", "0.00", "1000": no exponent, no "+", exactly `scale` fraction digits.
void append_decimal_text(std::string& out, const Decimal& value);
std::string decimal_text(const Decimal& value);

}  // namespace kalvorn
