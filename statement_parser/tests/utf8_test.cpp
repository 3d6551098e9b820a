// UTF-8 validation, decoding and encoding against a truth table written from
// the Unicode Standard's table of well-formed byte sequences, on every path.
#include "parser/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace kalvorn::utf8 {

namespace internal {
void PrintTo(const Validator& v, std::ostream* os) { *os << v.name; }
}  // namespace internal

namespace {

struct Form {
    std::string bytes;
    bool valid;
    char32_t value = 0;  // valid single sequences only
};

// Each row is one sequence, or a short run where noted.
const std::vector<Form>& forms() {
    static const std::vector<Form> table = {
        // The bounds of every row of the Standard's table.
        {std::string(1, '\0'), true, 0x0000},
        {"\x7F", true, 0x007F},
        {"\xC2\x80", true, 0x0080},
        {"\xDF\xBF", true, 0x07FF},
        {"\xE0\xA0\x80", true, 0x0800},
        {"\xE0\xBF\xBF", true, 0x0FFF},
        {"\xE1\x80\x80", true, 0x1000},
        {"\xEC\xBF\xBF", true, 0xCFFF},
        {"\xED\x80\x80", true, 0xD000},
        {"\xED\x9F\xBF", true, 0xD7FF},
        {"\xEE\x80\x80", true, 0xE000},
        {"\xEF\xBF\xBF", true, 0xFFFF},
        {"\xF0\x90\x80\x80", true, 0x10000},
        {"\xF0\xBF\xBF\xBF", true, 0x3FFFF},
        {"\xF1\x80\x80\x80", true, 0x40000},
        {"\xF3\xBF\xBF\xBF", true, 0xFFFFF},
        {"\xF4\x80\x80\x80", true, 0x100000},
        {"\xF4\x8F\xBF\xBF", true, 0x10FFFF},
        {"\xD0\x96", true, 0x0416},      // Ж
        {"\xE2\x84\x96", true, 0x2116},  // №
        {"\xEF\xBB\xBF", true, 0xFEFF},  // a byte-order mark is a character
        // Overlong forms.
        {"\xC0\x80", false},
        {"\xC0\xAF", false},
        {"\xC1\x80", false},
        {"\xC1\xBF", false},
        {"\xE0\x80\x80", false},
        {"\xE0\x9F\xBF", false},
        {"\xF0\x80\x80\x80", false},
        {"\xF0\x8F\xBF\xBF", false},
        // Surrogates, alone and paired.
        {"\xED\xA0\x80", false},
        {"\xED\xAF\xBF", false},
        {"\xED\xB0\x80", false},
        {"\xED\xBF\xBF", false},
        {"\xED\xA0\x80\xED\xB0\x80", false},
        // Above U+10FFFF, and lead bytes that no form has.
        {"\xF4\x90\x80\x80", false},
        {"\xF4\xBF\xBF\xBF", false},
        {"\xF5\x80\x80\x80", false},
        {"\xF7\xBF\xBF\xBF", false},
        {"\xF8\x88\x80\x80\x80", false},
        {"\xFC\x84\x80\x80\x80\x80", false},
        {"\xF5", false}, {"\xF6", false}, {"\xF7", false}, {"\xF8", false}, {"\xF9", false},
        {"\xFA", false}, {"\xFB", false}, {"\xFC", false}, {"\xFD", false}, {"\xFE", false},
        {"\xFF", false},
        {"\xFF\xFE", false},
        // Stray continuation bytes.
        {"\x80", false},
        {"\xBF", false},
        {"\x80\x80", false},
        {"\xC2\x80\x80", false},
        {"\xE2\x84\x96\x80", false},
        {"\xF0\x90\x80\x80\x80", false},
        // A lead followed by something other than a continuation byte.
        {"\xC2\x41", false},
        {"\xC2\xC2\x80", false},
        {"\xE2\x41\x96", false},
        {"\xE2\x84\x41", false},
        {"\xE2\xD0\x96", false},
        {"\xF0\x90\x41\x80", false},
        {"\xF0\x90\x80\x41", false},
        {"\xF4\x8F\xBF\xC2\x80", false},
    };
    return table;
}

// Every proper prefix of a valid form of two, three or four bytes is
// malformed, wherever it stands.
std::vector<Form> truncations() {
    std::vector<Form> out;
    for (const Form& f : forms()) {
        if (!f.valid || f.bytes.size() < 2) continue;
        for (std::size_t k = 1; k < f.bytes.size(); ++k) out.push_back({f.bytes.substr(0, k), false});
    }
    return out;
}

// Each form alone, at the end of the input and inside it, and straddling
// the first three 16-byte block boundaries after ASCII or Cyrillic text.
std::vector<Form> placed_forms() {
    std::vector<Form> base = forms();
    for (Form& f : truncations()) base.push_back(std::move(f));
    const std::string cyrillic = "\xD0\x96";  // Ж
    std::vector<Form> out;
    for (const Form& f : base) {
        out.push_back(f);
        for (std::size_t pad = 0; pad <= 50; ++pad) {
            const std::string ascii(pad, 'a');
            std::string letters;
            while (letters.size() < pad) letters += cyrillic;
            // An odd pad before the letters shifts them off the block grid.
            letters.insert(0, pad % 2 ? "x" : "");
            for (const std::string& before : {ascii, letters}) {
                out.push_back({before + f.bytes, f.valid});
                out.push_back({before + f.bytes + "z", f.valid});
                out.push_back({before + f.bytes + std::string(40, 'z'), f.valid});
                out.push_back({before + f.bytes + letters + cyrillic, f.valid});
            }
        }
    }
    return out;
}

class EveryPath : public ::testing::TestWithParam<internal::Validator> {};

TEST_P(EveryPath, FollowsTheTruthTable) {
    const auto validate = GetParam().validate;
    for (const Form& f : placed_forms()) {
        ASSERT_EQ(validate(f.bytes), f.valid) << ::testing::PrintToString(f.bytes);
    }
}

// Found by fuzzing: an ASCII run reaching the very end of the input was
// read one byte past it. Exact-size buffers let the sanitizers see that.
TEST_P(EveryPath, ReadsNothingPastTheEnd) {
    const auto validate = GetParam().validate;
    for (const std::string_view unit : {"a", "Ж", "€", "𝄞", "\xE2\x82"}) {
        std::string text;
        for (int n = 0; n <= 64; ++n, text.append(unit)) {
            const std::vector<char> exact(text.begin(), text.end());
            EXPECT_EQ(validate(std::string_view(exact.data(), exact.size())), unit != "\xE2\x82" || n == 0) << n;
        }
    }
}

TEST_P(EveryPath, AcceptsEveryScalarValueAndRejectsEverySurrogate) {
    const auto validate = GetParam().validate;
    std::string all;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp)
        if (cp < 0xD800 || cp > 0xDFFF) append(all, cp);
    EXPECT_TRUE(validate(all));
    for (char32_t cp = 0xD800; cp <= 0xDFFF; ++cp) {
        // The three bytes a surrogate would have, were it a scalar value.
        const std::string s = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                               static_cast<char>(0x80 | (cp & 0x3F))};
        ASSERT_FALSE(validate("0123456789abcd" + s + "ef")) << std::hex << std::uint32_t{cp};
    }
}

TEST_P(EveryPath, AgreesWithTheReferenceOnMixedText) {
    const auto validate = GetParam().validate;
    std::mt19937 rng(12345);
    const std::string_view pieces[] = {"a", "0123456789abcdef", "Ж", "ЖЖЖЖЖЖЖЖ", "€", "𝄞",
                                       "\x80", "\xD0", "\xE2\x82", "\xF0\x9D", "\xC1\xBF", "\xED\xA0\x80"};
    for (int round = 0; round < 20000; ++round) {
        std::string s;
        const int n = static_cast<int>(rng() % 40);
        // Even rounds use only the six valid pieces.
        const std::size_t choices = round % 2 == 0 ? 6 : std::size(pieces);
        for (int i = 0; i < n; ++i) s += pieces[rng() % choices];
        ASSERT_EQ(validate(s), internal::validate_scalar(s)) << ::testing::PrintToString(s);
        if (round % 2 == 0) {
            ASSERT_TRUE(validate(s));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, EveryPath, ::testing::ValuesIn(internal::validators()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8Paths, TheFastestIsTheOneUsed) {
    const auto paths = internal::validators();
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(std::string(paths.front().name), "scalar");
#if defined(KALVORN_X86_PATHS)
    // Every x86 processor this runs on has SSE2.
    EXPECT_EQ(std::string(paths.back().name), "sse2");
#endif
    for (const Form& f : forms()) EXPECT_EQ(validate(f.bytes), f.valid);
}

TEST(Utf8Decode, ReadsEachValidFormAndRefusesEachInvalidOne) {
    for (const Form& f : forms()) {
        const Sequence s = decode(f.bytes, 0);
        if (f.valid) {
            EXPECT_EQ(s.length, f.bytes.size()) << ::testing::PrintToString(f.bytes);
            EXPECT_EQ(std::uint32_t{s.value}, std::uint32_t{f.value}) << ::testing::PrintToString(f.bytes);
        } else if (f.bytes.size() <= max_sequence_length) {
            // A whole invalid form is no sequence, or a shorter one and then more.
            EXPECT_NE(s.length, f.bytes.size()) << ::testing::PrintToString(f.bytes);
        }
    }
    for (const Form& f : truncations()) EXPECT_EQ(decode(f.bytes, 0).length, 0u) << ::testing::PrintToString(f.bytes);
}

TEST(Utf8Encode, WritesEachValidForm) {
    for (const Form& f : forms()) {
        if (!f.valid) continue;
        std::string out = "kept";
        append(out, f.value);
        EXPECT_EQ(out, "kept" + f.bytes) << std::hex << std::uint32_t{f.value};
    }
    // Every scalar value survives a round trip.
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        char buf[max_sequence_length];
        const std::size_t n = encode(cp, buf);
        const Sequence s = decode(std::string_view(buf, n), 0);
        ASSERT_EQ(std::uint32_t{s.value}, std::uint32_t{cp});
        ASSERT_EQ(s.length, n);
    }
}

TEST(Utf8Measure, FollowsTheTruthTable) {
    for (const Form& f : placed_forms()) {
        ASSERT_EQ(measure(f.bytes).well_formed, f.valid) << ::testing::PrintToString(f.bytes);
    }
    for (const Form& f : forms()) {
        if (!f.valid) continue;
        const Extent e = measure(f.bytes);
        EXPECT_EQ(e.code_points, 1u) << ::testing::PrintToString(f.bytes);
        EXPECT_EQ(std::uint32_t{e.largest}, std::uint32_t{f.value}) << ::testing::PrintToString(f.bytes);
    }
    // Writing stops where measuring fails, and agrees with it elsewhere.
    for (const Form& f : placed_forms()) {
        std::vector<char32_t> out(f.bytes.size() + 1);
        const Extent w = write_units(f.bytes, out.data());
        const Extent m = measure(f.bytes);
        ASSERT_EQ(w.well_formed, f.valid) << ::testing::PrintToString(f.bytes);
        if (f.valid) {
            ASSERT_EQ(w.code_points, m.code_points) << ::testing::PrintToString(f.bytes);
            ASSERT_EQ(std::uint32_t{w.largest}, std::uint32_t{m.largest}) << ::testing::PrintToString(f.bytes);
        }
    }
    const Extent empty = measure("");
    EXPECT_TRUE(empty.well_formed);
    EXPECT_EQ(empty.code_points, 0u);
    EXPECT_EQ(std::uint32_t{empty.largest}, 0u);
}

// Texts made by the encoder from the table's values and a few others:
// measured back, they give the count and the largest value put in, and
// written out in each unit width, the values themselves.
TEST(Utf8Measure, CountsAndWritesBackWhatWasEncoded) {
    std::vector<char32_t> values = {'a', 'z', 0x00E9, 0x00FF, 0x0100, 0x0416, 0x2116};
    for (const Form& f : forms())
        if (f.valid) values.push_back(f.value);
    std::mt19937 rng(2024);
    for (int round = 0; round < 20000; ++round) {
        // A third of the rounds keep to values below 0x100, a third to the
        // Basic Multilingual Plane: what UCS-1 and UCS-2 storage can take.
        const char32_t cap = round % 3 == 0 ? 0xFF : round % 3 == 1 ? 0xFFFF : 0x10FFFF;
        std::vector<char32_t> put;
        std::string text;
        const int n = static_cast<int>(rng() % 24);
        for (int i = 0; i < n; ++i) {
            const char32_t v = values[rng() % values.size()];
            if (v > cap) continue;
            put.push_back(v);
            append(text, v);
        }
        const Extent e = measure(text);
        ASSERT_TRUE(e.well_formed);
        ASSERT_EQ(e.code_points, put.size());
        char32_t largest = 0;
        for (char32_t v : put) largest = v > largest ? v : largest;
        ASSERT_EQ(std::uint32_t{e.largest}, std::uint32_t{largest});
        const auto written = [&](auto unit) {
            std::vector<decltype(unit)> out(put.size() + 1, 0);
            const Extent w = write_units(text, out.data());
            EXPECT_TRUE(w.well_formed);
            EXPECT_EQ(w.code_points, put.size());
            EXPECT_EQ(std::uint32_t{w.largest}, std::uint32_t{largest});
            return std::vector<char32_t>(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(put.size()));
        };
        ASSERT_EQ(written(char32_t{}), put);
        if (cap <= 0xFFFF) {
            ASSERT_EQ(written(char16_t{}), put);
        }
        if (cap <= 0xFF) {
            ASSERT_EQ(written(static_cast<unsigned char>(0)), put);
        }
    }
}

}  // namespace
}  // namespace kalvorn::utf8
