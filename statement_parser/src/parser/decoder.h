// File: decoder.h
// From raw bytes to UTF-8 text: the blank-input test, UTF-8 validation, the
// decoding road (byte-order-mark sniffing, UTF-16, windows-1251) and the
// plausibility test of decoded text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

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

// The statement's text: a view of the input on the UTF-8 road, or of
// `decoded` on the decoding road. Not copyable (the view may point into
// `decoded`); move only while the view points into the input.
struct InputText {
    std::string_view text;
    std::string decoded;
    bool utf8_input = false;

    InputText() = default;
    InputText(const InputText&) = delete;
    InputText& operator=(const InputText&) = delete;
};

// Runs the empty test, drops one UTF-8 byte-order mark, and takes the rest
// as UTF-8 or decodes it. Gives Empty or NotStatement on failure, nothing on
// success.
[[nodiscard]] std::optional<StatementErrorKind> decode_input(std::string_view input, InputText& out);

namespace internal {
// The byte-at-a-time validator, kept as the oracle of the fast one.
bool is_valid_utf8_scalar(std::string_view bytes) noexcept;
}  // namespace internal

}  // namespace kalvorn
