// The packed optional texts of a record.
#include "parser/model.h"

#include <gtest/gtest.h>

namespace kalvorn {
namespace {

TEST(PackedTexts, KeepsEachSlotApart) {
    PackedTexts<4> texts;
    EXPECT_FALSE(texts.has(0));
    EXPECT_EQ(texts.get(3), std::nullopt);
    texts.set(2, "два");
    texts.set(0, "");
    texts.set(2, std::string(1000, 'x'));  // grows past the first block
    EXPECT_EQ(texts.get(0), "");
    EXPECT_TRUE(texts.has(0));
    EXPECT_FALSE(texts.has(1));
    EXPECT_EQ(texts.get(2), std::string(1000, 'x'));
    texts.set(3, std::string_view("a\0b", 3));
    EXPECT_EQ(texts.get(3), std::string_view("a\0b", 3));

    PackedTexts<4> copy = texts;
    EXPECT_TRUE(copy == texts);
    copy.set(1, "one");
    EXPECT_FALSE(copy == texts);
    EXPECT_EQ(texts.get(1), std::nullopt);

    PackedTexts<4> moved = std::move(copy);
    EXPECT_EQ(moved.get(1), "one");
    EXPECT_EQ(moved.get(2), std::string(1000, 'x'));
}

TEST(PackedTexts, ReserveKeepsTheTexts) {
    PackedTexts<2> texts;
    texts.reserve(3);
    texts.set(0, "abc");
    const std::size_t used = texts.buffer_size();
    texts.reserve(1 << 16);
    EXPECT_EQ(texts.buffer_size(), used);
    EXPECT_EQ(texts.get(0), "abc");
    EXPECT_TRUE(PackedTexts<2>() == PackedTexts<2>());
}

}  // namespace
}  // namespace kalvorn
