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

#include "parser/section_keys.h"
#include "parser/string_map.h"

namespace kalvorn {

class AttrList {
public:
    using Pair = std::pair<std::string_view, std::string_view>;

    AttrList() {
        pairs_.reserve(initial_capacity);
        key_ids_.reserve(initial_capacity);
    }

    // A known key takes the new value in its place; a new key is appended.
    void upsert_attr(std::string_view key, std::string_view value) {
        const std::size_t id = section_key_index.find(key);
        if (id == section_key_index.not_found) return upsert_other(key, value);
        std::uint32_t& entry = reader_keys_[id];
        if (entry != 0) {
            pairs_[entry - 1].second = value;
            return;
        }
        append(key, value, static_cast<std::uint8_t>(id));
        // Fits: the room check keeps the count far below 2^32.
        entry = static_cast<std::uint32_t>(pairs_.size());
    }

    std::size_t size() const noexcept { return pairs_.size(); }
    auto begin() const noexcept { return pairs_.begin(); }
    auto end() const noexcept { return pairs_.end(); }
    std::span<const Pair> pairs() const noexcept { return pairs_; }
    // The section_key_index entry of each pair's key, or not_found, so that
    // the readers need not look the keys up again.
    std::span<const std::uint8_t> key_ids() const noexcept { return key_ids_; }

    // Empties the list for the next section. The room of an unusually large
    // section goes, so that clearing never costs more than the section did.
    void clear();

private:
    static constexpr std::size_t initial_capacity = 32;
    // Room kept from one section to the next: more than a document has keys.
    static constexpr std::size_t kept_capacity = 128;

    void upsert_other(std::string_view key, std::string_view value);
    void append(std::string_view key, std::string_view value, std::uint8_t id) {
        internal::check_list_room(pairs_.size() + 1, sizeof(Pair));
        pairs_.emplace_back(key, value);
        key_ids_.push_back(id);
    }

    std::vector<Pair> pairs_;
    std::vector<std::uint8_t> key_ids_;
    // The keys that the readers look for are found by their fixed index:
    // pair number + 1 of each one present, 0 for an absent one. Any other
    // key is found by a keyed hash over the pairs, as in a StringMap, so
    // that no choice of keys makes the search slow.
    std::array<std::uint32_t, section_key_count> reader_keys_{};
    TextIndex other_keys_;
    std::size_t other_count_ = 0;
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
