// File: string_map.h
// An insertion-ordered hash map keyed by text. Insert keeps a known key's
// place; remove keeps the order of the later entries.
//
// PLACEHOLDER IMPLEMENTATION (linear search) - to be replaced by the SipHash
// index; the public interface below is fixed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kalvorn {

template <class V>
class OrderedTextMap {
public:
    using Entry = std::pair<std::string, V>;
    using const_iterator = typename std::vector<Entry>::const_iterator;

    OrderedTextMap() = default;
    explicit OrderedTextMap(std::size_t reserve) { entries_.reserve(reserve); }

    // Appends a new key, or replaces the value of a known one in place.
    // Returns the entry's value.
    V& insert(std::string key, V value) {
        if (V* v = find(key)) {
            *v = std::move(value);
            return *v;
        }
        entries_.emplace_back(std::move(key), std::move(value));
        return entries_.back().second;
    }

    V* find(std::string_view key) noexcept {
        for (auto& e : entries_)
            if (e.first == key) return &e.second;
        return nullptr;
    }
    const V* find(std::string_view key) const noexcept {
        return const_cast<OrderedTextMap*>(this)->find(key);
    }

    std::optional<V> remove(std::string_view key) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->first == key) {
                std::optional<V> v(std::move(it->second));
                entries_.erase(it);
                return v;
            }
        }
        return std::nullopt;
    }

    // Removes every entry; the map keeps its room and its hash keys.
    void clear() noexcept { entries_.clear(); }

    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }

    const_iterator begin() const noexcept { return entries_.begin(); }
    const_iterator end() const noexcept { return entries_.end(); }

    // Hands the entries over in order, leaving the map empty.
    std::vector<Entry> take_entries() && noexcept { return std::move(entries_); }

private:
    std::vector<Entry> entries_;
};

using StringMap = OrderedTextMap<std::string>;

}  // namespace kalvorn
