// File: attrs.cpp
#include "parser/attrs.h"

#include <algorithm>
#include <string>

namespace kalvorn {

void AttrList::clear() {
    // An empty list needs no reset: each other key also appends a pair, so no pairs means no other
    // keys either.
    if (pairs_.empty()) return;
    // Buffers grown past kept_capacity are replaced by fresh ones of initial_capacity, so one
    // large section does not keep its memory for every later one; smaller buffers are only
    // cleared.
    if (pairs_.capacity() > kept_capacity) {
        pairs_ = std::vector<Pair>();
        pairs_.reserve(initial_capacity);
        key_ids_ = std::vector<std::uint8_t>();
        key_ids_.reserve(initial_capacity);
    } else {
        pairs_.clear();
        key_ids_.clear();
    }
    reader_keys_.fill(0);
    // The same limit applies to the other-key table: a large one is released, a small one is only
    // emptied.
    if (other_count_ > kept_capacity) {
        other_keys_.release();
    } else if (other_count_ != 0) {
        other_keys_.clear();
    }
    other_count_ = 0;
}

void AttrList::upsert_other(std::string_view key, std::string_view value) {
    // The table grows before probing, to twice the count and at least 8: a count of 3 gives 8, a
    // count of 12 gives 24.
    if (other_keys_.full_for(other_count_)) other_keys_.grow_to(std::max<std::size_t>(2 * other_count_, 8));
    const std::uint32_t tag = other_keys_.tag_of(key);
    const auto key_at = [this](std::size_t i) { return pairs_[i].first; };
    const std::size_t slot = other_keys_.probe(key, tag, key_at);
    // A repeated key replaces the earlier value in place, and the pair keeps its first position.
    if (other_keys_.holds(slot)) {
        pairs_[other_keys_.entry(slot)].second = value;
        return;
    }
    // The pair is stored with the not_found id, which marks a key outside the index; the table
    // records its position in the list.
    append(key, value, static_cast<std::uint8_t>(section_key_index.not_found));
    other_keys_.put(slot, tag, pairs_.size() - 1);
    ++other_count_;
}

// The list holds each key once.
StringMap attrs_to_map(const AttrList& attrs, TextPool& pool) {
    // Room for every pair is reserved up front; append_distinct relies on each key occurring only
    // once.
    StringMap map(attrs.size());
    for (const auto& [key, value] : attrs) {
        std::string key_text = pool.take(key);
        map.append_distinct(std::move(key_text), pool.take(value));
    }
    return map;
}

std::string TextPool::take(std::string_view text) {
    // A spare string is reused for its capacity; with none left, a new string is made.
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
    // Each entry can give two strings, so at most room/2 entries are kept: with a room of 10 and 7
    // entries, 5 are kept; any string with more capacity than largest_spare is dropped.
    const std::size_t kept = std::min(entries.size(), room / 2);
    for (std::size_t i = kept; i-- > 0;) {
        for (std::string* text : {&entries[i].second, &entries[i].first})
            if (text->capacity() <= largest_spare) spares_.push_back(std::move(*text));
    }
}

}  // namespace kalvorn
