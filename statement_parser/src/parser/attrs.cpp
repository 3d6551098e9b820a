// File: attrs.cpp
#include "parser/attrs.h"

#include <string>

namespace kalvorn {

void AttrList::upsert_attr(std::string_view key, std::string_view value) {
    for (Pair& p : pairs_) {
        if (p.first == key) {
            p.second = value;
            return;
        }
    }
    pairs_.emplace_back(key, value);
}

StringMap attrs_to_map(const AttrList& attrs) {
    StringMap map(attrs.size());
    for (const auto& [key, value] : attrs) map.insert(std::string(key), std::string(value));
    return map;
}

}  // namespace kalvorn
