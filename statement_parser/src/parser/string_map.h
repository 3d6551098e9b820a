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

// The index of a sequence of distinct texts that lives elsewhere: an
// open-addressing table of entry numbers, hashed with SipHash-1-3 under
// keys of its own, at most half full. `key_at(i)` gives entry i's text.
class TextIndex {
public:
    TextIndex() noexcept : keys_(next_map_keys()) {}

    // A key's hash half, which places it and settles most probes that meet
    // another key without reading that entry.
    std::uint32_t tag_of(std::string_view key) const noexcept {
        return static_cast<std::uint32_t>(siphash13(keys_.k0, keys_.k1, key.data(), key.size()) >> 32);
    }

    // The slot holding `key`, or the empty slot where it would go. The
    // table is never full, so the scan ends.
    template <class KeyAt>
    std::size_t probe(std::string_view key, std::uint32_t tag, const KeyAt& key_at) const noexcept {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t s = tag & mask;; s = (s + 1) & mask) {
            const Slot v = slots_[s];
            if (v == 0 || (tag_in(v) == tag && key_at(entry_in(v)) == key)) return s;
        }
    }

    bool holds(std::size_t slot) const noexcept { return slots_[slot] != 0; }
    std::size_t entry(std::size_t slot) const noexcept { return entry_in(slots_[slot]); }
    void put(std::size_t slot, std::uint32_t tag, std::size_t entry) noexcept { slots_[slot] = slot_value(tag, entry); }

    // Whether one more entry, after `count`, needs a larger table.
    bool full_for(std::size_t count) const noexcept { return 2 * (count + 1) > slots_.size(); }

    // A table for `count` entries, holding the entries it held.
    void grow_to(std::size_t count) {
        const std::size_t slots = internal::index_slots_for(count);
        if (slots == slots_.size()) return;
        std::vector<Slot> old(slots, 0);
        old.swap(slots_);
        for (const Slot v : old)
            if (v != 0) place(v);
    }

    // A table for `count` entries (or `room`, if more), holding entries
    // 0 .. count-1, whose keys are distinct.
    template <class KeyAt>
    void rebuild(std::size_t count, std::size_t room, const KeyAt& key_at) {
        const std::size_t slots = internal::index_slots_for(std::max(count, room));
        if (slots != slots_.size()) slots_.assign(slots, 0);
        else std::fill(slots_.begin(), slots_.end(), 0);
        for (std::size_t i = 0; i < count; ++i) place(slot_value(tag_of(key_at(i)), i));
    }

    void clear() noexcept { std::fill(slots_.begin(), slots_.end(), 0); }
    void release() noexcept { slots_ = {}; }

private:
    // A slot holds the tag and the entry number + 1; 0 marks an empty slot.
    using Slot = std::uint64_t;

    static Slot slot_value(std::uint32_t tag, std::size_t entry) noexcept {
        // Fits: the room checks keep the entry count far below 2^32.
        return (Slot{tag} << 32) | static_cast<std::uint32_t>(entry + 1);
    }
    static std::uint32_t tag_in(Slot s) noexcept { return static_cast<std::uint32_t>(s >> 32); }
    static std::size_t entry_in(Slot s) noexcept { return static_cast<std::uint32_t>(s) - std::size_t{1}; }

    void place(Slot v) noexcept {
        const std::size_t mask = slots_.size() - 1;
        std::size_t s = tag_in(v) & mask;
        while (slots_[s] != 0) s = (s + 1) & mask;
        slots_[s] = v;
    }

    std::vector<Slot> slots_;
    HashKeys keys_;
};

template <class V, class K = std::string>
class OrderedTextMap {
public:
    using Entry = std::pair<K, V>;
    using const_iterator = typename std::vector<Entry>::const_iterator;

    OrderedTextMap() noexcept = default;
    explicit OrderedTextMap(std::size_t reserve) {
        if (reserve == 0) return;
        internal::check_list_room(reserve, sizeof(Entry));
        entries_.reserve(reserve);
    }

    // Appends a new key, or replaces the value of a known one in place.
    // Returns the entry's value.
    V& insert(K key, V value) {
        auto [known, fresh] = find_or_insert(std::move(key), value);
        if (!fresh) *known = std::move(value);
        return *known;
    }

    // The value of a known key, untouched, or of a new entry appended with
    // `value`; and whether the entry is new.
    std::pair<V*, bool> find_or_insert(K key, const V& value) {
        if (!indexed_) {
            reindex();
        } else if (index_.full_for(entries_.size())) {
            index_.grow_to(std::max(entries_.size() + 1, entries_.capacity()));
        }
        const std::uint32_t tag = index_.tag_of(key);
        const std::size_t slot = index_.probe(key, tag, key_at());
        if (index_.holds(slot)) return {&entries_[index_.entry(slot)].second, false};
        internal::check_list_room(entries_.size() + 1, sizeof(Entry));
        entries_.emplace_back(std::move(key), value);
        index_.put(slot, tag, entries_.size() - 1);
        return {&entries_.back().second, true};
    }

    // Appends a key that the caller knows is not in the map.
    void append_distinct(K key, V value) {
        internal::check_list_room(entries_.size() + 1, sizeof(Entry));
        entries_.emplace_back(std::move(key), std::move(value));
        indexed_ = false;
    }

    V* find(std::string_view key) {
        if (!indexed_) reindex();
        const std::size_t i = entry_of(key);
        return i == npos ? nullptr : &entries_[i].second;
    }
    const V* find(std::string_view key) const noexcept {
        const std::size_t i = indexed_ ? entry_of(key) : scan(key);
        return i == npos ? nullptr : &entries_[i].second;
    }

    std::optional<V> remove(std::string_view key) {
        if (!indexed_) reindex();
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
        index_.clear();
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
        index_.release();
        indexed_ = true;
        return std::move(entries_);
    }

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    auto key_at() const noexcept {
        return [this](std::size_t i) -> std::string_view { return entries_[i].first; };
    }

    std::size_t entry_of(std::string_view key) const noexcept {
        if (entries_.empty()) return npos;
        const std::size_t slot = index_.probe(key, index_.tag_of(key), key_at());
        return index_.holds(slot) ? index_.entry(slot) : npos;
    }

    // The entry holding `key` by a scan, for a const map not indexed yet.
    std::size_t scan(std::string_view key) const noexcept {
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].first == key) return i;
        return npos;
    }

    // Every entry in the index, with room for one more and for the room
    // reserved.
    void reindex() {
        index_.rebuild(entries_.size(), std::max(entries_.size() + 1, entries_.capacity()), key_at());
        indexed_ = true;
    }

    std::vector<Entry> entries_;
    TextIndex index_;
    bool indexed_ = true;  // false once append_distinct went past the index
};

using StringMap = OrderedTextMap<std::string>;

}  // namespace kalvorn
