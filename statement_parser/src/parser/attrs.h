// File: attrs.h
// AttrList: the key/value pairs of the section being read, as views into
// the statement's text, in order of each key's first line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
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
    void clear() noexcept;

private:
    static constexpr std::size_t initial_capacity = 32;
    // The first pairs of a section are found through a small hash index;
    // the rare section with more keys is searched linearly past them.
    static constexpr std::size_t indexed_pairs = 64;
    static constexpr std::size_t index_slots = 128;

    static std::size_t slot_of(std::string_view key) noexcept;

    std::vector<Pair> pairs_;
    std::array<std::uint8_t, index_slots> index_{};  // pair number + 1; 0 is empty
};

// Owned texts handed back once a section's map has been read, so that the
// next section's map reuses their room instead of allocating anew.
class TextPool {
public:
    // A string holding `text`, built in a spare one when there is one.
    std::string take(std::string_view text);
    // Keeps the map's texts (within bounds) and releases the rest.
    void give_back(StringMap&& map);

private:
    static constexpr std::size_t most_spares = 512;
    static constexpr std::size_t largest_spare = 4096;
    std::vector<std::string> spares_;
};

// Copies the pairs into a new map sized for them, in list order.
StringMap attrs_to_map(const AttrList& attrs);
StringMap attrs_to_map(const AttrList& attrs, TextPool& pool);

}  // namespace kalvorn
