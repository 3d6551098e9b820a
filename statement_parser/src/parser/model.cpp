// File: model.cpp
#include "parser/model.h"

#include <algorithm>
#include <utility>

namespace kalvorn {

void add_document(Statement& statement, Document document) {
    statement.documents.push_back(std::move(document));
}

void add_warning(Statement& statement, std::uint32_t lineno, std::string message) {
    statement.warnings.push_back(Warning{lineno, std::move(message)});
}

namespace {

// An interval's key: its six fields, each amount in the one form of its
// value, so that two intervals have the same key exactly when they are
// equal in every field by value.
constexpr std::size_t date_bytes = 6;     // year (4), month, day
constexpr std::size_t amount_bytes = 14;  // mantissa (12), scale, sign
constexpr std::size_t key_bytes = date_bytes + (1 + date_bytes) + 3 * (1 + amount_bytes) + amount_bytes;

void put_u32(char*& out, std::uint32_t v) noexcept {
    for (int i = 0; i < 4; ++i) *out++ = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void put_date(char*& out, const Date& d) noexcept {
    put_u32(out, static_cast<std::uint32_t>(d.year));
    *out++ = static_cast<char>(d.month);
    *out++ = static_cast<char>(d.day);
}

// The mantissa over ten, when ten divides it. 32-bit limbs with 64-bit
// steps: each remainder is below 10, so remainder * 2^32 + limb fits.
bool divide_by_ten(Decimal& d) noexcept {
    std::uint32_t limbs[3] = {d.hi, d.mid, d.lo};
    std::uint64_t rest = 0;
    for (std::uint32_t& limb : limbs) {
        const std::uint64_t part = (rest << 32) | limb;
        limb = static_cast<std::uint32_t>(part / 10);
        rest = part % 10;
    }
    if (rest != 0) return false;
    d.hi = limbs[0];
    d.mid = limbs[1];
    d.lo = limbs[2];
    return true;
}

// Trailing fraction zeros dropped: 1.00 becomes 1 and 0.000 becomes 0, and
// a zero has no sign.
void put_amount(char*& out, Decimal d) noexcept {
    while (d.scale > 0) {
        Decimal shorter = d;
        if (!divide_by_ten(shorter)) break;
        shorter.scale = static_cast<std::uint8_t>(d.scale - 1);
        d = shorter;
    }
    if (d.is_zero()) d.negative = false;
    put_u32(out, d.lo);
    put_u32(out, d.mid);
    put_u32(out, d.hi);
    *out++ = static_cast<char>(d.scale);
    *out++ = static_cast<char>(d.negative ? 1 : 0);
}

template <class T, class Put>
void put_optional(char*& out, const std::optional<T>& v, std::size_t bytes, const Put& put) noexcept {
    *out++ = static_cast<char>(v ? 1 : 0);
    if (v) {
        put(out, *v);
    } else {
        std::fill(out, out + bytes, '\0');
        out += bytes;
    }
}

void append_key(std::string& keys, const Interval& i) {
    internal::check_list_room(keys.size() / key_bytes + 1, key_bytes);
    const std::size_t at = keys.size();
    keys.resize(at + key_bytes);
    char* out = keys.data() + at;
    put_date(out, i.date_start);
    put_optional(out, i.date_end, date_bytes, put_date);
    put_optional(out, i.total_income, amount_bytes, put_amount);
    put_optional(out, i.total_expense, amount_bytes, put_amount);
    put_amount(out, i.start_amount);
    put_optional(out, i.end_amount, amount_bytes, put_amount);
}

}  // namespace

bool IntervalList::add(const Interval& interval) {
    append_key(keys_, interval);
    const std::size_t n = items_.size();
    const std::string_view key(keys_.data() + n * key_bytes, key_bytes);
    const auto key_at = [this](std::size_t i) { return std::string_view(keys_.data() + i * key_bytes, key_bytes); };
    if (index_.full_for(n)) index_.grow_to(n + 1);
    const std::uint32_t tag = index_.tag_of(key);
    const std::size_t slot = index_.probe(key, tag, key_at);
    if (index_.holds(slot)) {
        keys_.resize(n * key_bytes);
        return false;
    }
    internal::check_list_room(n + 1, sizeof(Interval));
    items_.push_back(interval);
    index_.put(slot, tag, n);
    ++pending_;
    return true;
}

// Both steps are stable, and every pending interval came after every
// sorted one, so equal start dates stay in arrival order.
void IntervalList::sort_in() const noexcept {
    const auto by_start = [](const Interval& a, const Interval& b) { return a.date_start < b.date_start; };
    const auto tail = items_.end() - static_cast<std::ptrdiff_t>(pending_);
    std::stable_sort(tail, items_.end(), by_start);
    if (tail != items_.begin() && tail != items_.end() && by_start(*tail, *(tail - 1)))
        std::inplace_merge(items_.begin(), tail, items_.end(), by_start);
    pending_ = 0;
}

void IntervalList::clear() noexcept {
    items_ = {};
    pending_ = 0;
    keys_ = std::string();
    index_.release();
}

}  // namespace kalvorn
