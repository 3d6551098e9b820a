// File: utf8.cpp
#include "parser/utf8.h"

namespace kalvorn::utf8 {

// encode writes only the bytes whose count it returns, so buf needs no initial value.
void append(std::string& out, char32_t cp) {
    char buf[max_sequence_length];
    out.append(buf, encode(cp, buf));
}

// A zero length, whether malformed or cut short, stops the walk; an empty text passes.
bool internal::validate_scalar(std::string_view text) noexcept {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = decode(text, i).length;
        if (length == 0) return false;
        i += length;
    }
    return true;
}

}  // namespace kalvorn::utf8
