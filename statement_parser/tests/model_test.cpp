// The packed optional texts of a record.
#include "parser/model.h"

#include <gtest/gtest.h>

#include <vector>

namespace kalvorn {
namespace {

// Slot numbers run 0..3 for PackedTexts<4>. A slot set to the empty text reads back "" and counts
// as present. A slot never set reads nullopt, so presence is kept apart from content.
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
    // The view is given its length and holds a NUL in the middle. All three bytes must come back,
    // so a text is not cut at the first NUL.
    texts.set(3, std::string_view("a\0b", 3));
    EXPECT_EQ(texts.get(3), std::string_view("a\0b", 3));

    // Changing the copy must leave the original's slot 1 unset, and after the change the two no
    // longer compare equal.
    PackedTexts<4> copy = texts;
    EXPECT_TRUE(copy == texts);
    copy.set(1, "one");
    EXPECT_FALSE(copy == texts);
    EXPECT_EQ(texts.get(1), std::nullopt);

    PackedTexts<4> moved = std::move(copy);
    EXPECT_EQ(moved.get(1), "one");
    EXPECT_EQ(moved.get(2), std::string(1000, 'x'));
}

// Slot 0 is set after a reserve of 3. A later, much larger reserve must neither change buffer_size
// nor lose the text.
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

Decimal amount(std::string_view text) { return *decimal_from_str(text); }

// Decimals compare by representation: 1.5 and 1.50 differ by scale, and a sign flip differs too,
// yet -0.00 and 0.00 are equal.
TEST(Equality, AmountsAndDocumentsByRepresentation) {
    EXPECT_EQ(amount("1.50"), amount("1.50"));
    EXPECT_FALSE(amount("1.5") == amount("1.50"));  // one value, two representations
    EXPECT_FALSE(amount("1.5") == amount("-1.5"));
    EXPECT_FALSE(amount("79228162514264337593543950335") == amount("79228162514264337593543950334"));
    EXPECT_FALSE(amount("4294967296") == amount("1"));  // the middle word
    EXPECT_EQ(amount("-0.00"), amount("0.00"));

    Document base;
    base.texts.set(0, "1");
    base.amount = amount("1.0");
    base.doc_date = Date{2024, 2, 1};
    // Each change touches one field of a copy of base. Slot 12 set to the empty text must count as
    // different from unset, and 1.00 from 1.0.
    const std::vector<void (*)(Document&)> changes = {
        [](Document& d) { d.texts.set(0, "2"); },
        [](Document& d) { d.texts.set(12, ""); },
        [](Document& d) { d.amount = amount("1.00"); },
        [](Document& d) { d.doc_date = Date{2024, 2, 2}; },
        [](Document& d) { d.outcome_date = Date{2024, 2, 1}; },
        [](Document& d) { d.income_date = Date{2024, 2, 1}; },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        Document changed = base;
        EXPECT_EQ(changed, base);
        changes[i](changed);
        EXPECT_FALSE(changed == base) << "change " << i;
    }
}

}  // namespace
}  // namespace kalvorn
