// File: decoder.h
// The decoding road: from a statement's raw bytes to the text the line
// loop reads. The blank-input test, one UTF-8 byte-order mark, UTF-8 taken
// as it is when valid, otherwise byte-order-mark sniffing with UTF-16 and
// windows-1251, and the plausibility test of decoded text. The encodings
// themselves are the utf8 and windows_1251 units.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "parser/errors.h"
#include "parser/windows_1251.h"  // LineArena, which decodes windows-1251 lines

namespace kalvorn {

// True when every byte is TAB, LF, FF, CR or space (an empty input too).
bool is_blank_input(std::string_view bytes) noexcept;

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
// text stays in the input and is decoded line by line into a `LineArena`
// as it is read, so the whole text never exists in UTF-8 at once.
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

}  // namespace kalvorn
