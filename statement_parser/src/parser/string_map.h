// File: string_map.h
// An insertion-ordered hash map keyed by text. Insert keeps a known key's
// place; remove keeps the order of the later entries. The entries live in a
// vector in insertion order; an open-addressing index of entry numbers,
// hashed with SipHash-1-3 under per-map keys, finds them, so that no choice
// of keys makes the probes long. A map filled with keys known to be
// distinct gets its index only when it is first searched. The keys are
// owned texts, or views for a map that lives no longer than its texts.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parser/internal_error.h"
#include "parser/siphash.h"

namespace kalvorn {

namespace internal {

// No list may pass the platform's largest object size: 2^31 - 1 bytes on a
// 32-bit host.
inline constexpr std::size_t max_list_bytes = static_cast<std::size_t>(PTRDIFF_MAX);

inline void check_list_room(std::size_t count, std::size_t element_size) {
    check(count <= max_list_bytes / element_size, "capacity overflow");
}

// Index size for `count` entries: a power of two, at most half full. Slots
// hold 32-bit entry numbers, which bounds the count on 64-bit hosts too.
inline std::size_t index_slots_for(std::size_t count) {
    constexpr std::size_t max_slots = std::min<std::size_t>(max_list_bytes / sizeof(std::uint64_t),
                                                            std::size_t{1} << 31);
    check(count <= max_slots / 2, "capacity overflow");
    std::size_t slots = 8;
    while (slots < 2 * count) slots *= 2;
    return slots;
}

}  // namespace internal

template <class V, class K = std::string>
class OrderedTextMap {
public:
    using Entry = std::pair<K, V>;
    using const_iterator = typename std::vector<Entry>::const_iterator;

    OrderedTextMap() noexcept : keys_(next_map_keys()) {}
    explicit OrderedTextMap(std::size_t reserve) : OrderedTextMap() {
        if (reserve == 0) return;
        internal::check_list_room(reserve, sizeof(Entry));
        entries_.reserve(reserve);
    }

    // Appends a new key, or replaces the value of a known one in place.
    // Returns the entry's value.
    V& insert(K key, V value) {
        if (!indexed_ || 2 * (entries_.size() + 1) > slots_.size()) grow();
        const std::uint32_t tag = tag_of(key);
        const std::size_t slot = probe(key, tag);
        if (slots_[slot] != 0) {
            V& known = entries_[entry_in(slots_[slot])].second;
            known = std::move(value);
            return known;
        }
        internal::check_list_room(entries_.size() + 1, sizeof(Entry));
        entries_.emplace_back(std::move(key), std::move(value));
        slots_[slot] = slot_value(tag, entries_.size() - 1);
        return entries_.back().second;
    }

    // Appends a key that the caller knows is not in the map.
    void append_distinct(K key, V value) {
        internal::check_list_room(entries_.size() + 1, sizeof(Entry));
        entries_.emplace_back(std::move(key), std::move(value));
        indexed_ = false;
    }

    V* find(std::string_view key) {
        if (!indexed_) grow();
        const std::size_t i = entry_of(key);
        return i == npos ? nullptr : &entries_[i].second;
    }
    const V* find(std::string_view key) const noexcept {
        const std::size_t i = indexed_ ? entry_of(key) : scan(key);
        return i == npos ? nullptr : &entries_[i].second;
    }

    std::optional<V> remove(std::string_view key) {
        if (!indexed_) grow();
        const std::size_t i = entry_of(key);
        if (i == npos) return std::nullopt;
        std::optional<V> value(std::move(entries_[i].second));
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
        // The later entries moved down by one; renumbering them all is
        // simplest, and erasing from the vector is linear anyway.
        reindex();
        return value;
    }

    // Removes every entry; the map keeps its room and its hash keys.
    void clear() noexcept {
        entries_.clear();
        std::fill(slots_.begin(), slots_.end(), 0);
        indexed_ = true;
    }

    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }

    const_iterator begin() const noexcept { return entries_.begin(); }
    const_iterator end() const noexcept { return entries_.end(); }
    const std::vector<Entry>& entries() const noexcept { return entries_; }
    std::size_t capacity() const noexcept { return entries_.capacity(); }

    // Hands the entries over in order, leaving the map empty.
    std::vector<Entry> take_entries() && noexcept {
        slots_.clear();
        indexed_ = true;
        return std::move(entries_);
    }

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // A slot holds the high half of the key's hash, which also places it,
    // and the entry number + 1; 0 marks an empty slot. Most probes that meet
    // another key are settled by the hash half, without reading the entry,
    // and a larger index is built from the slots without hashing again.
    using Slot = std::uint64_t;

    std::uint32_t tag_of(std::string_view key) const noexcept {
        return static_cast<std::uint32_t>(siphash13(keys_.k0, keys_.k1, key.data(), key.size()) >> 32);
    }
    static Slot slot_value(std::uint32_t tag, std::size_t entry) noexcept {
        // Fits: the room checks keep the entry count far below 2^32.
        return (Slot{tag} << 32) | static_cast<std::uint32_t>(entry + 1);
    }
    static std::uint32_t tag_in(Slot s) noexcept { return static_cast<std::uint32_t>(s >> 32); }
    static std::size_t entry_in(Slot s) noexcept { return static_cast<std::uint32_t>(s) - std::size_t{1}; }

    // The slot holding `key`, or the empty slot where it would go. The index
    // is never full, so the scan ends.
    std::size_t probe(std::string_view key, std::uint32_t tag) const noexcept {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t s = tag & mask;; s = (s + 1) & mask) {
            const Slot v = slots_[s];
            if (v == 0 || (tag_in(v) == tag && entries_[entry_in(v)].first == key)) return s;
        }
    }

    std::size_t entry_of(std::string_view key) const noexcept {
        if (entries_.empty()) return npos;
        const Slot v = slots_[probe(key, tag_of(key))];
        return v == 0 ? npos : entry_in(v);
    }

    // The entry holding `key` by a scan, for a const map not indexed yet.
    std::size_t scan(std::string_view key) const noexcept {
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].first == key) return i;
        return npos;
    }

    // Room in the index for one more entry (and for the room reserved),
    // and every entry in it.
    void grow() {
        const std::size_t slots = internal::index_slots_for(std::max(entries_.size() + 1, entries_.capacity()));
        if (!indexed_) {
            if (slots != slots_.size()) slots_.assign(slots, 0);
            reindex();
            indexed_ = true;
        } else if (slots != slots_.size()) {
            std::vector<Slot> old(slots, 0);
            old.swap(slots_);
            const std::size_t mask = slots - 1;
            for (const Slot v : old) {
                if (v == 0) continue;
                std::size_t s = tag_in(v) & mask;
                while (slots_[s] != 0) s = (s + 1) & mask;
                slots_[s] = v;
            }
        }
    }

    // Rebuilds the index from the entries, whose keys are all distinct.
    void reindex() noexcept {
        std::fill(slots_.begin(), slots_.end(), 0);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const std::uint32_t tag = tag_of(entries_[i].first);
            std::size_t s = tag & mask;
            while (slots_[s] != 0) s = (s + 1) & mask;
            slots_[s] = slot_value(tag, i);
        }
    }

    std::vector<Entry> entries_;
    std::vector<Slot> slots_;
    bool indexed_ = true;  // false once append_distinct went past the index
    HashKeys keys_;
};

using StringMap = OrderedTextMap<std::string>;

}  // namespace kalvorn
