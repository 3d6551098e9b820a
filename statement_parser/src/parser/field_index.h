// File: field_index.h
// The keys of a record's fields, found by a table built at compile time
// from the record's field table, and the reader that fills a record from a
// section's pairs through that table: one lookup, the duplicate test, the
// conversion of the value by its kind, and at the end the first required
// field never met.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "parser/date.h"
#include "parser/decimal.h"

namespace kalvorn {

enum class FieldKind : std::uint8_t { Text, Date, Amount };

struct FieldInfo {
    std::string_view key;   // the section key, compared byte for byte
    std::string_view name;  // the attribute name shown to Python
    FieldKind kind;
    bool required;  // an optional date is absent for a blank value
};

// The texts of a key met twice and of a required key never met.
inline std::string duplicate_field_text(std::string_view key) {
    return std::string("duplicate field `").append(key).append("`");
}
inline std::string missing_field_text(std::string_view key) {
    return std::string("missing field `").append(key).append("`");
}

// Open addressing over a fixed key set. The hash looks at the length and a
// few bytes; since the keys are fixed, no input can lengthen a probe past
// the longest run of the table, which is checked when it is built.
template <std::size_t N>
class FieldIndex {
public:
    static constexpr std::size_t not_found = N;

    constexpr explicit FieldIndex(const std::array<FieldInfo, N>& fields) : keys_{} {
        for (std::size_t i = 0; i < N; ++i) keys_[i] = fields[i].key;
        for (auto& s : slots_) s = empty;
        for (std::size_t i = 0; i < N; ++i) {
            std::size_t s = slot_of(keys_[i]);
            while (slots_[s] != empty) s = (s + 1) & (slot_count - 1);
            slots_[s] = static_cast<std::uint8_t>(i);
        }
    }

    // The field number of `key`, or not_found.
    constexpr std::size_t find(std::string_view key) const noexcept {
        for (std::size_t s = slot_of(key);; s = (s + 1) & (slot_count - 1)) {
            const std::uint8_t n = slots_[s];
            if (n == empty) return not_found;
            if (keys_[n] == key) return n;
        }
    }

    // The most slots that a lookup looks at.
    constexpr std::size_t longest_probe() const noexcept {
        std::size_t longest = 0;
        for (std::size_t start = 0; start < slot_count; ++start) {
            std::size_t n = 1;
            while (slots_[(start + n - 1) & (slot_count - 1)] != empty) ++n;
            if (n > longest) longest = n;
        }
        return longest;
    }

private:
    static_assert(N < 255);
    static constexpr std::size_t slot_count = 256;  // several slots a key: short probes
    static constexpr std::uint8_t empty = 0xFF;

    static constexpr std::size_t slot_of(std::string_view key) noexcept {
        const std::size_t n = key.size();
        if (n < 2) return n;
        const auto byte = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(key[i])); };
        return (n * 31 + byte(n - 1) * 7 + byte(n / 2) * 13 + byte(n - 2) * 3 + byte(n / 3) * 5) & (slot_count - 1);
    }

    std::array<std::string_view, N> keys_;
    std::array<std::uint8_t, slot_count> slots_{};
};

// The reading state of one section: which fields were met. Each value is
// converted as its field's kind says and handed to `store`, which offers
// text(n, view), date(n, optional date) and amount(n, amount).
// The record's fields are the entries `first` to `first + N - 1` of the
// index, which may hold other records' keys too.
template <std::size_t N, std::size_t M>
class FieldReader {
public:
    FieldReader(const std::array<FieldInfo, N>& fields, const FieldIndex<M>& index,
                          std::size_t first) noexcept
        : fields_(fields), index_(index), first_(first) {
        for (std::size_t n = 0; n < N; ++n) required_[n] = fields[n].required;
    }

    // Takes one pair; an error text stops the reading.
    template <class Store>
    std::optional<std::string> take(std::string_view key, std::string_view value, Store& store) {
        return take_found(index_.find(key), value, store);
    }

    // The same for a key whose index entry is known already.
    template <class Store>
    std::optional<std::string> take_found(std::size_t entry, std::string_view value, Store& store) {
        const std::size_t n = entry - first_;  // wraps for an entry before `first`
        if (n >= N) return std::nullopt;
        const FieldInfo& field = fields_[n];
        if (seen_[n]) return duplicate_field_text(field.key);
        switch (field.kind) {
            case FieldKind::Text:
                store.text(n, value);
                break;
            case FieldKind::Date:
                if (field.required) {
                    auto d = parse_required_date(value);
                    if (!d) return std::move(d).error();
                    store.date(n, std::optional<Date>(*d));
                } else {
                    auto d = parse_optional_date(value);
                    if (!d) return std::move(d).error();
                    store.date(n, *d);
                }
                break;
            case FieldKind::Amount: {
                auto a = decimal_from_str(value);
                if (!a) return std::move(a).error();
                store.amount(n, *a);
                break;
            }
        }
        seen_[n] = true;
        return std::nullopt;
    }

    // The first required field in table order that was never met.
    std::optional<std::string> missing() const {
        if ((seen_ & required_) == required_) return std::nullopt;
        for (std::size_t n = 0; n < N; ++n)
            if (fields_[n].required && !seen_[n]) return missing_field_text(fields_[n].key);
        return std::nullopt;
    }

private:
    const std::array<FieldInfo, N>& fields_;
    const FieldIndex<M>& index_;
    std::size_t first_;
    std::bitset<N> seen_;
    std::bitset<N> required_;
};

}  // namespace kalvorn
