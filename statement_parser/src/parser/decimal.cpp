// File: decimal.cpp
// Reading amounts from plain and scientific notation, comparing them by value
// and writing the plain decimal text.
//
// All arithmetic works on little-endian arrays of 32-bit limbs with 64-bit
// intermediates, so it is the same on 32-bit and 64-bit targets.
#include "parser/decimal.h"

#include <array>
#include <cstddef>
#include <limits>
#include <optional>

#include "parser/unicode.h"

namespace kalvorn {

namespace {

constexpr bool is_ascii_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// An unsigned 96-bit mantissa: w[0] is bits 0..31.
using U96 = std::array<std::uint32_t, 3>;

// m = m * 10 + digit; false (m unchanged) when the result needs more than
// 96 bits.
bool mul10_add(U96& m, std::uint32_t digit) noexcept {
    U96 r{};
    std::uint64_t carry = digit;
    for (std::size_t i = 0; i < 3; ++i) {
        const std::uint64_t t = static_cast<std::uint64_t>(m[i]) * 10u + carry;
        r[i] = static_cast<std::uint32_t>(t);
        carry = t >> 32;
    }
    if (carry != 0) return false;
    m = r;
    return true;
}

// m = m * factor; false (m unchanged) when the result needs more than 96 bits.
bool mul_small(U96& m, std::uint32_t factor) noexcept {
    U96 r{};
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const std::uint64_t t = static_cast<std::uint64_t>(m[i]) * factor + carry;
        r[i] = static_cast<std::uint32_t>(t);
        carry = t >> 32;
    }
    if (carry != 0) return false;
    m = r;
    return true;
}

bool is_zero(const U96& m) noexcept { return (m[0] | m[1] | m[2]) == 0; }

Decimal make_decimal(const U96& m, std::uint8_t scale, bool negative) noexcept {
    Decimal d;
    d.lo = m[0];
    d.mid = m[1];
    d.hi = m[2];
    d.scale = scale;
    d.negative = negative && !is_zero(m);  // never a negative zero
    return d;
}

// Applies a rounding digit of 5 or more: adds one to the mantissa, and when
// that leaves 96 bits, rounds once more to one fractional digit fewer.
bool round_up(U96& m, std::uint8_t& scale) noexcept {
    std::array<std::uint32_t, 4> w{m[0], m[1], m[2], 0};
    std::uint64_t carry = 1;
    for (auto& limb : w) {
        const std::uint64_t t = static_cast<std::uint64_t>(limb) + carry;
        limb = static_cast<std::uint32_t>(t);
        carry = t >> 32;
    }
    if (w[3] != 0) {
        if (scale == 0) return false;
        // (w + 4) / 10, remainder dropped.
        carry = 4;
        for (auto& limb : w) {
            const std::uint64_t t = static_cast<std::uint64_t>(limb) + carry;
            limb = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        std::uint64_t rem = 0;
        for (std::size_t i = w.size(); i-- > 0;) {
            const std::uint64_t cur = (rem << 32) | w[i];
            w[i] = static_cast<std::uint32_t>(cur / 10);
            rem = cur % 10;
        }
        --scale;
    }
    m = {w[0], w[1], w[2]};
    return true;
}

// The plain reading: [+-] (digit | "." digit) {digit | "_" | "."}.
std::optional<Decimal> read_plain(std::string_view s) noexcept {
    const std::size_t n = s.size();
    std::size_t i = 0;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    if (i >= n) return std::nullopt;
    if (!is_ascii_digit(s[i]) && !(s[i] == '.' && i + 1 < n && is_ascii_digit(s[i + 1]))) {
        return std::nullopt;
    }

    U96 m{};
    std::uint8_t scale = 0;
    bool point = false;
    for (; i < n; ++i) {
        const char c = s[i];
        if (c == '_') continue;
        if (c == '.') {
            if (point) return std::nullopt;
            point = true;
            continue;
        }
        if (!is_ascii_digit(c)) return std::nullopt;
        const auto digit = static_cast<std::uint32_t>(c - '0');
        if (!(point && scale >= max_decimal_scale) && mul10_add(m, digit)) {
            if (point) ++scale;
            continue;
        }
        // The digit cannot be taken.
        if (!point) return std::nullopt;  // no integer digit is ever dropped
        // It is the rounding digit; the rest may hold only digits and underscores.
        for (std::size_t j = i + 1; j < n; ++j) {
            if (!is_ascii_digit(s[j]) && s[j] != '_') return std::nullopt;
        }
        if (digit >= 5 && !round_up(m, scale)) return std::nullopt;
        break;
    }
    return make_decimal(m, scale, negative);
}

// The scientific reading: a plain base, "e" or "E", and an exponent
// [+-] digit {digit} whose magnitude fits 32 bits.
std::optional<Decimal> read_scientific(std::string_view s) noexcept {
    const std::size_t e_pos = s.find_first_of("eE");
    if (e_pos == std::string_view::npos) return std::nullopt;
    const std::optional<Decimal> base = read_plain(s.substr(0, e_pos));
    if (!base) return std::nullopt;

    std::string_view exp_text = s.substr(e_pos + 1);
    bool negative_exp = false;
    if (!exp_text.empty() && (exp_text[0] == '+' || exp_text[0] == '-')) {
        negative_exp = exp_text[0] == '-';
        exp_text.remove_prefix(1);
    }
    if (exp_text.empty()) return std::nullopt;
    std::uint64_t exp = 0;
    for (const char c : exp_text) {
        if (!is_ascii_digit(c)) return std::nullopt;
        exp = exp * 10 + static_cast<std::uint64_t>(c - '0');
        if (exp > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }

    Decimal d = *base;
    if (negative_exp) {
        if (static_cast<std::uint64_t>(d.scale) + exp > max_decimal_scale) return std::nullopt;
        d.scale = static_cast<std::uint8_t>(d.scale + exp);
        return d;
    }
    if (exp <= d.scale) {
        d.scale = static_cast<std::uint8_t>(d.scale - exp);
        return d;
    }
    if (exp > max_decimal_scale) return std::nullopt;
    // value * 10^exp, a whole number: mantissa * 10^(exp - scale) at scale 0.
    U96 m{d.lo, d.mid, d.hi};
    auto shift = static_cast<unsigned>(exp - d.scale);
    while (shift > 0) {
        const unsigned k = shift < 9 ? shift : 9;
        std::uint32_t factor = 1;
        for (unsigned j = 0; j < k; ++j) factor *= 10;
        if (!mul_small(m, factor)) return std::nullopt;
        shift -= k;
    }
    return make_decimal(m, 0, d.negative);
}

// Magnitude comparison in wide arithmetic. Large enough for a 96-bit
// mantissa times 10^255 (any scale an std::uint8_t can hold).
constexpr std::size_t wide_limbs = 32;
using Wide = std::array<std::uint32_t, wide_limbs>;

Wide widen(const Decimal& d) noexcept {
    Wide w{};
    w[0] = d.lo;
    w[1] = d.mid;
    w[2] = d.hi;
    return w;
}

void wide_mul_pow10(Wide& w, unsigned power) noexcept {
    while (power > 0) {
        const unsigned k = power < 9 ? power : 9;
        std::uint32_t factor = 1;
        for (unsigned j = 0; j < k; ++j) factor *= 10;
        std::uint64_t carry = 0;
        for (auto& limb : w) {
            const std::uint64_t t = static_cast<std::uint64_t>(limb) * factor + carry;
            limb = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        power -= k;
    }
}

std::strong_ordering wide_cmp(const Wide& a, const Wide& b) noexcept {
    for (std::size_t i = wide_limbs; i-- > 0;) {
        if (a[i] != b[i]) return a[i] < b[i] ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    return std::strong_ordering::equal;
}

int sign_of(const Decimal& d) noexcept {
    if (d.is_zero()) return 0;
    return d.negative ? -1 : 1;
}

}  // namespace

Expected<Decimal, std::string> decimal_from_str(std::string_view text) {
    if (auto d = read_plain(text)) return *d;
    if (auto d = read_scientific(text)) return *d;
    std::string message = "invalid value: string ";
    append_debug_quoted(message, text);
    message += ", expected a Decimal type representing a fixed-point number";
    return Err{std::move(message)};
}

std::strong_ordering decimal_cmp(const Decimal& a, const Decimal& b) noexcept {
    const int sa = sign_of(a);
    const int sb = sign_of(b);
    if (sa != sb) return sa <=> sb;
    if (sa == 0) return std::strong_ordering::equal;
    Wide wa = widen(a);
    Wide wb = widen(b);
    if (a.scale < b.scale) {
        wide_mul_pow10(wa, static_cast<unsigned>(b.scale - a.scale));
    } else if (b.scale < a.scale) {
        wide_mul_pow10(wb, static_cast<unsigned>(a.scale - b.scale));
    }
    return sa < 0 ? wide_cmp(wb, wa) : wide_cmp(wa, wb);
}

void append_decimal_text(std::string& out, const Decimal& value) {
    // The mantissa's decimal digits, least significant first, by repeated
    // division by 10^9.
    // 29 mantissa digits at most, or scale + 1 places; any std::uint8_t
    // scale fits.
    char digits[29 + 256];
    std::size_t count = 0;
    U96 m{value.lo, value.mid, value.hi};
    while (!is_zero(m)) {
        std::uint64_t rem = 0;
        for (std::size_t i = 3; i-- > 0;) {
            const std::uint64_t cur = (rem << 32) | m[i];
            m[i] = static_cast<std::uint32_t>(cur / 1000000000u);
            rem = cur % 1000000000u;
        }
        auto chunk = static_cast<std::uint32_t>(rem);
        const bool last = is_zero(m);
        for (int k = 0; k < 9 && (!last || chunk != 0); ++k) {
            digits[count++] = static_cast<char>('0' + chunk % 10);
            chunk /= 10;
        }
    }
    const std::size_t scale = value.scale;
    // At least one integer digit, and every fractional place.
    while (count < scale + 1) digits[count++] = '0';

    // Sign, the digits and the point, written at once.
    char text[1 + sizeof digits + 1];
    char* p = text;
    if (value.negative) *p++ = '-';
    std::size_t i = count;
    while (i > scale) *p++ = digits[--i];
    if (scale > 0) {
        *p++ = '.';
        while (i > 0) *p++ = digits[--i];
    }
    out.append(text, static_cast<std::size_t>(p - text));
}

std::string decimal_text(const Decimal& value) {
    std::string out;
    append_decimal_text(out, value);
    return out;
}

}  // namespace kalvorn
