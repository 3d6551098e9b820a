// windows-1251 decoding on every path against the WHATWG index, taken here
// from Python's cp1251 codec (generated; 0x98 is U+0098).
#include "parser/windows_1251.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kalvorn::windows_1251 {

namespace internal {
void PrintTo(const NamedWriter& w, std::ostream* os) { *os << w.name; }
}  // namespace internal

namespace {

struct IndexEntry {
    const char* utf8;
    std::size_t length;
};

constexpr IndexEntry whatwg_index[256] = {
#include "windows_1251_index.inc"
};

std::string expected(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        const IndexEntry& e = whatwg_index[static_cast<unsigned char>(c)];
        out.append(e.utf8, e.length);
    }
    return out;
}

// Runs `write` on `bytes` held in an exact-size buffer, or followed by
// `after` when it may read on, into an exact-size output buffer.
std::string run(internal::Writer write, std::string_view bytes, std::string_view after = {}) {
    std::vector<char> in(bytes.begin(), bytes.end());
    in.insert(in.end(), after.begin(), after.end());
    std::vector<char> out(bytes.size() * internal::max_utf8_length + internal::store_slack);
    const std::size_t size = write(std::string_view(in.data(), bytes.size()), in.data() + in.size(), out.data());
    EXPECT_LE(size, bytes.size() * internal::max_utf8_length);
    return std::string(out.data(), size);
}

// What may follow a line in the text, all of it upper bytes.
constexpr std::string_view following = "\xA8\xFF\x41\xC0\x98\xE0\x0A\xB9\xFF\xFF\xC1\x20\xA0\xFE\xF0\xEF\xD0\xD1";

class EveryWriter : public ::testing::TestWithParam<internal::NamedWriter> {};

TEST_P(EveryWriter, DecodesEveryByteAtEveryPlaceOfABlock) {
    const auto write = GetParam().write;
    // Letters and spaces around the byte, so that blocks take the fast lanes
    // unless the byte sends them to the table; sizes cover the whole blocks
    // and every length of a last piece.
    const std::string letters = "\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0 \xC0\xFF\xEF\xF0\xEE\xF1\xF2\xEE\x31";
    for (const std::size_t size : {1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 40}) {
        for (unsigned b = 0; b < 256; ++b) {
            for (std::size_t at = 0; at < size; ++at) {
                std::string bytes;
                while (bytes.size() < size) bytes += letters;
                bytes.resize(size);
                bytes[at] = static_cast<char>(b);
                const std::string want = expected(bytes);
                ASSERT_EQ(run(write, bytes), want) << b << " at " << at << " of " << size;
                ASSERT_EQ(run(write, bytes, following), want) << b << " at " << at << " of " << size;
            }
        }
    }
}

TEST_P(EveryWriter, DecodesMixedText) {
    const auto write = GetParam().write;
    std::mt19937 rng(2024);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes(rng() % 80, '\0');
        // Mostly ASCII and А..я; every fourth round any byte at all.
        for (char& c : bytes) {
            const unsigned r = rng();
            c = static_cast<char>(round % 4 == 3 ? r & 0xFF : (r & 1 ? 0xC0 + (r >> 1) % 64 : 0x20 + (r >> 1) % 95));
        }
        const std::string want = expected(bytes);
        ASSERT_EQ(run(write, bytes), want) << round;
        ASSERT_EQ(run(write, bytes, following), want) << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, EveryWriter, ::testing::ValuesIn(internal::writers()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Windows1251Paths, TheFastestIsTheOneUsed) {
    const auto paths = internal::writers();
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.front().write, &internal::write_scalar);
    EXPECT_EQ(paths.back().write, internal::writer());
}

TEST(Windows1251Decode, AppendsTheWholeTable) {
    std::string all;
    for (unsigned b = 0; b < 256; ++b) all += static_cast<char>(b);
    std::string out = "kept:";
    decode(all + all, out);
    EXPECT_EQ(out, "kept:" + expected(all + all));
    for (unsigned b = 0; b < 256; ++b) EXPECT_EQ(code_point(static_cast<unsigned char>(b)) < 0x80, b < 0x80);
}

TEST(LineArena, LinesReadInsideATextShowNothingPastThem) {
    const std::string letters = "\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0 \xC0\xFF\xEF\xF0\xEE\xF1\xF2\xEE\x31";
    for (std::size_t size = 0; size <= 40; ++size) {
        std::string text;
        while (text.size() < size) text += letters;
        text.resize(size);
        const std::string want = expected(text);
        text += following;
        LineArena arena;
        const std::string_view line = std::string_view(text).substr(0, size);
        EXPECT_EQ(arena.decode_windows_1251(line, text), want) << size;
        EXPECT_EQ(arena.decode_windows_1251(line), want) << size;
    }
}

TEST(LineArena, ViewsStayValidUntilReset) {
    // Many short lines, and lines longer than a block, kept together.
    std::mt19937 rng(7);
    for (int round = 0; round < 3; ++round) {
        LineArena arena;
        std::vector<std::pair<std::string_view, std::string>> held;
        for (int i = 0; i < 4000; ++i) {
            const std::size_t size = i % 500 == 7 ? 70000 + rng() % 1000 : rng() % 100;
            std::string bytes(size, '\0');
            for (char& c : bytes) c = static_cast<char>(rng());
            held.emplace_back(arena.decode_windows_1251(bytes), expected(bytes));
            if (i % 1000 == 999) {
                for (const auto& [view, want] : held) ASSERT_EQ(view, want);
                held.clear();
                arena.reset();
            }
        }
    }
}

}  // namespace
}  // namespace kalvorn::windows_1251
