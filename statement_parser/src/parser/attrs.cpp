// File: attrs.cpp
#include "parser/attrs.h"

#include <algorithm>
#include <string>

namespace kalvorn {

std::size_t AttrList::slot_of(std::string_view key) noexcept {
    const std::size_t n = key.size();
    if (n == 0) return 0;
    const auto byte = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(key[i])); };
    // Keys of one section differ in length, in their last bytes ("Плательщик1",
    // "Плательщик2") or in their middle ("ПлательщикИНН", "ПолучательИНН").
    return (n * 5 + byte(n - 1) * 7 + byte(n / 2) * 13 + byte(n > 1 ? n - 2 : 0) * 3) & (index_slots - 1);
}

void AttrList::upsert_attr(std::string_view key, std::string_view value) {
    std::size_t scanned = 0;
    if (pairs_.size() <= indexed_pairs) {
        std::size_t slot = slot_of(key);
        for (; index_[slot] != 0; slot = (slot + 1) & (index_slots - 1)) {
            Pair& p = pairs_[index_[slot] - 1];
            if (p.first == key) {
                p.second = value;
                return;
            }
        }
        if (pairs_.size() < indexed_pairs) {
            pairs_.emplace_back(key, value);
            index_[slot] = static_cast<std::uint8_t>(pairs_.size());
            return;
        }
        scanned = indexed_pairs;  // the index holds every pair so far
    }
    for (std::size_t i = scanned; i < pairs_.size(); ++i) {
        if (pairs_[i].first == key) {
            pairs_[i].second = value;
            return;
        }
    }
    pairs_.emplace_back(key, value);
}

void AttrList::clear() noexcept {
    if (!pairs_.empty()) index_.fill(0);
    pairs_.clear();
}

StringMap attrs_to_map(const AttrList& attrs) {
    TextPool none;
    return attrs_to_map(attrs, none);
}

// The list holds each key once.
StringMap attrs_to_map(const AttrList& attrs, TextPool& pool) {
    StringMap map(attrs.size());
    for (const auto& [key, value] : attrs) {
        std::string key_text = pool.take(key);
        map.append_distinct(std::move(key_text), pool.take(value));
    }
    return map;
}

std::string TextPool::take(std::string_view text) {
    if (spares_.empty()) return std::string(text);
    std::string spare = std::move(spares_.back());
    spares_.pop_back();
    spare.assign(text);
    return spare;
}

void TextPool::give_back(StringMap&& map) {
    std::vector<StringMap::Entry> entries = std::move(map).take_entries();
    spares_.reserve(most_spares);
    // Taken from the back: the last entry goes in first, so that the next
    // map's first key finds the room of this one's first key.
    const std::size_t room = most_spares - std::min(most_spares, spares_.size());
    const std::size_t kept = std::min(entries.size(), room / 2);
    for (std::size_t i = kept; i-- > 0;) {
        for (std::string* text : {&entries[i].second, &entries[i].first})
            if (text->capacity() <= largest_spare) spares_.push_back(std::move(*text));
    }
}

}  // namespace kalvorn
