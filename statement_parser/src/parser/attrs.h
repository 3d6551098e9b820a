// File: attrs.h
// AttrList: the key/value pairs of the section being read, as views into
// the statement's text, in order of each key's first line.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "parser/string_map.h"

namespace kalvorn {

class AttrList {
public:
    using Pair = std::pair<std::string_view, std::string_view>;

    AttrList() { pairs_.reserve(initial_capacity); }

    // A known key takes the new value in its place; a new key is appended.
    void upsert_attr(std::string_view key, std::string_view value);

    std::size_t size() const noexcept { return pairs_.size(); }
    auto begin() const noexcept { return pairs_.begin(); }
    auto end() const noexcept { return pairs_.end(); }

    std::span<const Pair> pairs() const noexcept { return pairs_; }

    // Empties the list, keeping its room for the next section.
    void clear() noexcept { pairs_.clear(); }

private:
    static constexpr std::size_t initial_capacity = 32;
    std::vector<Pair> pairs_;
};

// Copies the pairs into a new map sized for them, in list order.
StringMap attrs_to_map(const AttrList& attrs);

}  // namespace kalvorn
