// File: lines_inl.h
// The line loop, inline because it runs once per line of every statement.
#pragma once

#include <cstring>

#include "parser/unicode.h"

namespace kalvorn {

template <class Decode, class Sink>
void for_each_line(std::string_view text, Decode&& decode, Sink&& sink) {
    const char* const begin = text.data();
    const std::size_t size = text.size();
    std::size_t pos = 0;
    std::uint32_t lineno = 0;
    while (pos < size) {
        const void* nl = std::memchr(begin + pos, '\n', size - pos);
        const std::size_t end = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - begin) : size;
        std::size_t line_end = end;
        if (nl && line_end > pos && begin[line_end - 1] == '\r') --line_end;
        const std::string_view line = trim(decode(text.substr(pos, line_end - pos)));
        pos = nl ? end + 1 : size;
        // The line number is an unsigned 32-bit counter; it wraps rather
        // than fails past four billion lines.
        ++lineno;
        if (line.empty()) continue;
        if (!sink(line, lineno)) return;
    }
}

}  // namespace kalvorn
