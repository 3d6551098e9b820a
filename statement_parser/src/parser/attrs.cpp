// File: attrs.cpp
#include "parser/attrs.h"

#include <algorithm>
#include <string>

namespace kalvorn {

void AttrList::clear() {
    if (pairs_.capacity() > kept_capacity) {
        pairs_ = OrderedTextMap<std::string_view, std::string_view>(initial_capacity);
    } else {
        pairs_.clear();
    }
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
