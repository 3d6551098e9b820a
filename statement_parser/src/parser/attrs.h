// File: attrs.h
// AttrList: the key/value pairs of the section being read, as views into
// the statement's text, in order of each key's first line.
#pragma once

#include <cstddef>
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

    AttrList() : pairs_(initial_capacity) {}

    // A known key takes the new value in its place; a new key is appended.
    void upsert_attr(std::string_view key, std::string_view value) { pairs_.insert(key, value); }

    std::size_t size() const noexcept { return pairs_.size(); }
    auto begin() const noexcept { return pairs_.begin(); }
    auto end() const noexcept { return pairs_.end(); }
    std::span<const Pair> pairs() const noexcept { return pairs_.entries(); }

    // Empties the list for the next section. The room of an unusually large
    // section goes, so that clearing never costs more than the section did.
    void clear();

private:
    static constexpr std::size_t initial_capacity = 32;
    // Room kept from one section to the next: more than a document has keys.
    static constexpr std::size_t kept_capacity = 128;

    // The views' own map: the index of every key, hashed like a StringMap.
    OrderedTextMap<std::string_view, std::string_view> pairs_;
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
StringMap attrs_to_map(const AttrList& attrs, TextPool& pool);

}  // namespace kalvorn
