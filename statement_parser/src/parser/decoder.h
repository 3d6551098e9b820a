// File: decoder.h
// From raw bytes to UTF-8 text: the blank-input test, UTF-8 validation, the
// decoding road (byte-order-mark sniffing, UTF-16, windows-1251) and the
// plausibility test of decoded text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parser/errors.h"
#include "parser/result.h"

namespace kalvorn {

// True when every byte is TAB, LF, FF, CR or space (an empty input too).
bool is_blank_input(std::string_view bytes) noexcept;

// Shortest forms only, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes) noexcept;

// Appends the windows-1251 decoding of `bytes`; every byte has a character.
void decode_windows_1251(std::string_view bytes, std::string& out);

// Appends the UTF-16 decoding of `bytes`; false on an odd final byte or an
// unpaired surrogate.
[[nodiscard]] bool decode_utf16(std::string_view bytes, bool big_endian, std::string& out);

// At least 96 percent of the first 20480 characters are plausible for a
// statement (printable ASCII, TAB LF FF CR, or U+0400 and above).
bool is_plausible_text(std::string_view utf8) noexcept;
// The same test on windows-1251 bytes, one character each.
bool is_plausible_windows_1251(std::string_view bytes) noexcept;

// How the statement's text is held. UTF-8 text is read in place: the input
// itself, or the UTF-16 input decoded whole into `decoded`. windows-1251
// text stays in the input and is decoded line by line as it is read, so the
// whole text never exists in UTF-8 at once.
enum class TextEncoding : std::uint8_t { Utf8, Windows1251 };

struct InputText {
    std::string_view bytes;
    TextEncoding encoding = TextEncoding::Utf8;
    std::string decoded;
    bool utf8_input = false;

    InputText() = default;
    InputText(const InputText&) = delete;
    InputText& operator=(const InputText&) = delete;
};

// Runs the empty test, drops one UTF-8 byte-order mark, takes the rest as
// UTF-8 or picks its decoding, and tests a decoded text for plausibility.
// Gives Empty or NotStatement on failure, nothing on success.
[[nodiscard]] std::optional<StatementErrorKind> decode_input(std::string_view input, InputText& out);

// Decoded lines of windows-1251 text, kept where views of them stay valid
// until `reset`, which keeps the room for the next lines.
class LineArena {
public:
    // `bytes` may lie inside `within`, which may then be read past their end.
    std::string_view decode_windows_1251(std::string_view bytes, std::string_view within = {});
    void reset() noexcept;

private:
    static constexpr std::size_t block_size = 64 * 1024;
    struct Block {
        std::unique_ptr<char[]> data;
        std::size_t size;
    };
    std::vector<Block> blocks_;
    std::size_t current_ = 0;  // the block being filled
    std::size_t used_ = 0;     // bytes used in it
};

namespace internal {
// The byte-at-a-time validator, kept as the oracle of the fast one.
bool is_valid_utf8_scalar(std::string_view bytes) noexcept;
// The table-only windows-1251 decoder, the oracle of the block one.
void decode_windows_1251_scalar(std::string_view bytes, std::string& out);
}  // namespace internal

}  // namespace kalvorn
