// File: attrs.cpp
#include "parser/attrs.h"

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
    StringMap map(attrs.size());
    for (const auto& [key, value] : attrs) map.insert(std::string(key), std::string(value));
    return map;
}

}  // namespace kalvorn
