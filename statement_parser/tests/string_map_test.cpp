// File: string_map_test.cpp
// SipHash-1-3 against the reference vectors, the per-thread map keys, and
// the insertion-ordered map.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "parser/siphash.h"
#include "parser/string_map.h"

namespace kalvorn {
namespace {

using namespace std::literals;

// SipHash-1-3 with key 00 01 .. 0f of the messages 00 01 .. (n-1), n = 0..63,
// each output read as a little-endian word.
constexpr std::uint64_t siphash13_vectors[64] = {
    0xabac0158050fc4dc, 0xc9f49bf37d57ca93, 0x82cb9b024dc7d44d, 0x8bf80ab8e7ddf7fb,
    0xcf75576088d38328, 0xdef9d52f49533b67, 0xc50d2b50c59f22a7, 0xd3927d989bb11140,
    0x369095118d299a8e, 0x25a48eb36c063de4, 0x79de85ee92ff097f, 0x70c118c1f94dc352,
    0x78a384b157b4d9a2, 0x306f760c1229ffa7, 0x605aa111c0f95d34, 0xd320d86d2a519956,
    0xcc4fdd1a7d908b66, 0x9cf2689063dbd80c, 0x8ffc389cb473e63e, 0xf21f9de58d297d1c,
    0xc0dc2f46a6cce040, 0xb992abfe2b45f844, 0x7ffe7b9ba320872e, 0x525a0e7fdae6c123,
    0xf464aeb267349c8c, 0x45cd5928705b0979, 0x3a3e35e3ca9913a5, 0xa91dc74e4ade3b35,
    0xfb0bed02ef6cd00d, 0x88d93cb44ab1e1f4, 0x540f11d643c5e663, 0x2370dd1f8c21d1bc,
    0x81157b6c16a7b60d, 0x4d54b9e57a8ff9bf, 0x759f12781f2a753e, 0xcea1a3bebf186b91,
    0x2cf508d3ada26206, 0xb6101c2da3c33057, 0xb3f47496ae3a36a1, 0x626b57547b108392,
    0xc1d2363299e41531, 0x667cc1923f1ad944, 0x65704ffec8138825, 0x24f280d1c28949a6,
    0xc2ca1cedfaf8876b, 0xc2164bfc9f042196, 0xa16e9c9368b1d623, 0x49fb169c8b5114fd,
    0x9f3143f8df074c46, 0xc6fdaf2412cc86b3, 0x7eaf49d10a52098f, 0x1cf313559d292f9a,
    0xc44a30dda2f41f12, 0x36fae98943a71ed0, 0x318fb34c73f0bce6, 0xa27abf3670a7e980,
    0xb4bcc0db243c6d75, 0x23f8d852fdb71513, 0x8f035f4da67d8a08, 0xd89cd0e5b7e8f148,
    0xf6f4e6bcf7a644ee, 0xaec59ad80f1837f2, 0xc3b2f6154b6694e0, 0x9d199062b7bbb3a8,
};

// The key bytes 00..0f, read little-endian, give k0 and k1. Lengths 0..63 cover every tail length
// from 0 to 7 and several full 8-byte blocks.
TEST(SipHash13, MatchesReferenceVectors) {
    const std::uint64_t k0 = 0x0706050403020100;
    const std::uint64_t k1 = 0x0f0e0d0c0b0a0908;
    unsigned char message[64];
    for (unsigned i = 0; i < 64; ++i) message[i] = static_cast<unsigned char>(i);
    for (std::size_t n = 0; n < 64; ++n) {
        EXPECT_EQ(siphash13(k0, k1, message, n), siphash13_vectors[n]) << "length " << n;
    }
}

// Each next_map_keys call, and each StringMap built, advances this thread's k0 by one. So the
// first call, the map and the second call give a step of 2, while k1 stays.
TEST(MapKeys, EachMapTakesTheNextFirstKey) {
    const HashKeys before = next_map_keys();
    { StringMap map; }
    const HashKeys after = next_map_keys();
    EXPECT_EQ(after.k0, before.k0 + 2);
    EXPECT_EQ(after.k1, before.k1);
}

// A new thread draws its own keys at random, then raises k0 by one per call like any other thread.
TEST(MapKeys, EachThreadDrawsItsOwn) {
    const HashKeys here = next_map_keys();
    HashKeys first{}, second{};
    std::thread([&] {
        first = next_map_keys();
        second = next_map_keys();
    }).join();
    EXPECT_EQ(second.k0, first.k0 + 1);
    EXPECT_EQ(second.k1, first.k1);
    // 128 random bits: equal only if the draw failed.
    EXPECT_FALSE(first.k0 == here.k0 && first.k1 == here.k1);
}

// Built with += since "k" + std::to_string(i) trips a false -Wrestrict in g++ 12.
std::string numbered(std::string_view prefix, int i) {
    std::string key(prefix);
    key += std::to_string(i);
    return key;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Iterating the map yields key and value pairs in insertion order, and Pairs keeps that order for
// the comparison.
Pairs entries_of(const StringMap& map) {
    return Pairs(map.begin(), map.end());
}

enum class Op { insert, remove, remove_missing };

struct Step {
    Op op;
    std::string_view key;
    std::string_view value;  // inserted, or expected back from remove
};

struct MapCase {
    const char* name;
    std::vector<Step> steps;
    Pairs expected;
};

// Keys compare byte for byte, so "A" is not "a". The sv and s literals keep the embedded NULs that
// a plain literal would stop at.
const MapCase map_cases[] = {
    {"insertion order",
     {{Op::insert, "b", "1"}, {Op::insert, "a", "2"}, {Op::insert, "c", "3"}},
     {{"b", "1"}, {"a", "2"}, {"c", "3"}}},
    {"replacing keeps the place",
     {{Op::insert, "a", "1"}, {Op::insert, "b", "2"}, {Op::insert, "a", "3"}},
     {{"a", "3"}, {"b", "2"}}},
    {"remove keeps later order",
     {{Op::insert, "a", "1"}, {Op::insert, "b", "2"}, {Op::insert, "c", "3"}, {Op::insert, "d", "4"},
      {Op::remove, "b", "2"}},
     {{"a", "1"}, {"c", "3"}, {"d", "4"}}},
    {"re-insert after remove goes last",
     {{Op::insert, "a", "1"}, {Op::insert, "b", "2"}, {Op::insert, "c", "3"},
      {Op::remove, "a", "1"}, {Op::insert, "a", "4"}},
     {{"b", "2"}, {"c", "3"}, {"a", "4"}}},
    {"remove of a missing key",
     {{Op::remove_missing, "a", ""}, {Op::insert, "a", "1"}, {Op::remove_missing, "A", ""},
      {Op::remove, "a", "1"}, {Op::remove_missing, "a", ""}},
     {}},
    {"empty key and NUL bytes are keys like others",
     {{Op::insert, "", "empty"}, {Op::insert, "a\0b"sv, "1"}, {Op::insert, "a\0c"sv, "2"},
      {Op::insert, "a", "3"}, {Op::insert, "\0"sv, "nul"}, {Op::insert, "", "again"}},
     {{"", "again"}, {"a\0b"s, "1"}, {"a\0c"s, "2"}, {"a", "3"}, {"\0"s, "nul"}}},
    {"Cyrillic keys, compared byte for byte",
     {{Op::insert, "\xD0\x94\xD0\xB0\xD1\x82\xD0\xB0", "1"}, {Op::insert, "\xD0\xB4\xD0\xB0\xD1\x82\xD0\xB0", "2"},
      {Op::insert, "\xD0\x94\xD0\xB0\xD1\x82\xD0\xB0 ", "3"}},
     {{"\xD0\x94\xD0\xB0\xD1\x82\xD0\xB0", "1"}, {"\xD0\xB4\xD0\xB0\xD1\x82\xD0\xB0", "2"},
      {"\xD0\x94\xD0\xB0\xD1\x82\xD0\xB0 ", "3"}}},
};

// insert must return the stored value, and a removed key must no longer be found, so removal
// reaches the lookup as well as the entries.
void run_steps(StringMap& map, const std::vector<Step>& steps) {
    for (const Step& s : steps) {
        switch (s.op) {
            case Op::insert:
                EXPECT_EQ(map.insert(std::string(s.key), std::string(s.value)), s.value);
                break;
            case Op::remove:
                EXPECT_EQ(map.remove(s.key), std::optional<std::string>(s.value)) << s.key;
                EXPECT_EQ(map.find(s.key), nullptr);
                break;
            case Op::remove_missing:
                EXPECT_EQ(map.remove(s.key), std::nullopt) << s.key;
                break;
        }
    }
}

// Checks order, size, empty and a find for every expected key, so iteration order and lookup must
// agree.
void expect_contents(const StringMap& map, const Pairs& expected) {
    EXPECT_EQ(entries_of(map), expected);
    EXPECT_EQ(map.size(), expected.size());
    EXPECT_EQ(map.empty(), expected.empty());
    for (const auto& [key, value] : expected) {
        const std::string* found = map.find(key);
        ASSERT_NE(found, nullptr) << key;
        EXPECT_EQ(*found, value);
    }
}

// A fresh map for each case, so the steps of one case never leak into the next.
TEST(StringMap, FollowsEachCase) {
    for (const MapCase& c : map_cases) {
        SCOPED_TRACE(c.name);
        StringMap map;
        run_steps(map, c.steps);
        expect_contents(map, c.expected);
    }
}

// insert returns a reference into the map: text appended through it stays, and a replaced key
// keeps its first place.
TEST(StringMap, InsertReturnsTheStoredValue) {
    StringMap map;
    map.insert("a", "1") += "x";
    map.insert("b", "2");
    std::string& again = map.insert("a", "3");
    again += "y";
    expect_contents(map, {{"a", "3y"}, {"b", "2"}});
}

// Starting from StringMap(3), 5000 keys make the map grow. Every third key is replaced and every
// fifth removed: key0 and key15 are both and end up gone, key10 is gone, key3 reads new, key7
// keeps 7.
TEST(StringMap, ManyKeysSurviveGrowthAndRemoval) {
    constexpr int n = 5000;
    StringMap map(3);
    Pairs expected;
    for (int i = 0; i < n; ++i) {
        map.insert(numbered("key", i), std::to_string(i));
    }
    for (int i = 0; i < n; i += 3) map.insert(numbered("key", i), "new");
    for (int i = 0; i < n; i += 5) {
        ASSERT_TRUE(map.remove(numbered("key", i)).has_value());
    }
    for (int i = 0; i < n; ++i) {
        if (i % 5 == 0) {
            EXPECT_EQ(map.find(numbered("key", i)), nullptr);
            continue;
        }
        expected.emplace_back(numbered("key", i), i % 3 == 0 ? "new" : std::to_string(i));
    }
    expect_contents(map, expected);
    // key5000 is one past the last number inserted.
    EXPECT_EQ(map.find(numbered("key", n)), nullptr);
}

// After clear, the old keys are unknown and new inserts start a fresh order: k2 comes before k1,
// though k1 was inserted first before the clear.
TEST(StringMap, ClearThenReuse) {
    StringMap map;
    for (int i = 0; i < 100; ++i) map.insert(numbered("k", i), "old");
    map.clear();
    expect_contents(map, {});
    EXPECT_EQ(map.find("k1"), nullptr);
    map.insert("k2", "2");
    map.insert("k1", "1");
    expect_contents(map, {{"k2", "2"}, {"k1", "1"}});
}

// take_entries hands over every entry in insertion order. The map it leaves must be empty yet
// still accept inserts.
TEST(StringMap, TakeEntriesLeavesAnEmptyUsableMap) {
    StringMap map;
    map.insert("a", "1");
    map.insert("b", "2");
    const std::vector<StringMap::Entry> taken = std::move(map).take_entries();
    EXPECT_EQ(Pairs(taken.begin(), taken.end()), (Pairs{{"a", "1"}, {"b", "2"}}));
    expect_contents(map, {});
    EXPECT_EQ(map.find("a"), nullptr);
    map.insert("b", "3");
    expect_contents(map, {{"b", "3"}});
}

// Both move construction and move assignment must carry the lookup along with the entries. The key
// the assigned-to map held before is gone.
TEST(StringMap, MovedMapKeepsItsIndex) {
    StringMap map;
    for (int i = 0; i < 20; ++i) map.insert(numbered("k", i), std::to_string(i));
    StringMap moved(std::move(map));
    StringMap assigned;
    assigned.insert("old", "x");
    assigned = std::move(moved);
    ASSERT_EQ(assigned.size(), 20u);
    EXPECT_EQ(*assigned.find("k7"), "7");
    EXPECT_EQ(assigned.find("old"), nullptr);
    // k0..k19 were inserted in order, so replacing k7 must leave it at position 7.
    assigned.insert("k7", "seven");
    EXPECT_EQ(std::next(assigned.begin(), 7)->second, "seven");
}

// The same ordered map with vector values: insert returns a mutable reference, and remove gives
// back the whole value.
TEST(OrderedTextMap, HoldsOtherValues) {
    OrderedTextMap<std::vector<int>> map;
    map.insert("a", {1}).push_back(2);
    map.insert("b", {3});
    const auto& view = map;
    ASSERT_NE(view.find("a"), nullptr);
    EXPECT_EQ(*view.find("a"), (std::vector<int>{1, 2}));
    EXPECT_EQ(map.remove("a"), (std::vector<int>{1, 2}));
    EXPECT_EQ(view.begin()->first, "b");
}

// append_distinct adds entries the caller vouches are new. Finding them, even through a const
// reference, must still work for short and long runs.
TEST(StringMap, DistinctKeysAppendedAreFoundOnceSearched) {
    // Appended after indexed inserts, so the index is behind by some keys.
    for (const int count : {1, 7, 300}) {
        SCOPED_TRACE(count);
        // One indexed insert comes first, so the appended keys follow an entry that lookups
        // already know.
        StringMap map(4);
        map.insert("first", "0");
        Pairs expected{{"first", "0"}};
        for (int i = 0; i < count; ++i) {
            map.append_distinct(numbered("k", i), std::to_string(i));
            expected.emplace_back(numbered("k", i), std::to_string(i));
        }
        const StringMap& seen = map;
        ASSERT_NE(seen.find(numbered("k", count - 1)), nullptr);
        EXPECT_EQ(seen.find("missing"), nullptr);
        expect_contents(map, expected);

        map.insert("k0", "again");  // a known key keeps its place
        expected[1].second = "again";
        map.append_distinct("last", "x");
        expected.emplace_back("last", "x");
        // Removing the first entry shifts no others: the expected order simply drops its head.
        EXPECT_EQ(map.remove("first"), std::optional<std::string>("0"));
        expected.erase(expected.begin());
        EXPECT_EQ(*map.find("last"), "x");
        expect_contents(map, expected);
    }
}

}  // namespace
}  // namespace kalvorn
