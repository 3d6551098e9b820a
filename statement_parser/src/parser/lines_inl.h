// File: lines_inl.h
// The line loop, inline because it runs once per line of every statement.
#pragma once

#include "parser/scan.h"
#include "parser/unicode.h"

namespace kalvorn {

template <class Decode, class FirstLine, class Sink>
void for_each_line(std::string_view text, Decode&& decode, FirstLine&& first_line, Sink&& sink) {
    const char* const begin = text.data();
    const std::size_t size = text.size();
    std::size_t pos = 0;
    std::uint32_t lineno = 0;
    while (pos < size) {
        const std::size_t nl = find_byte(text, '\n', pos);
        const bool has_nl = nl != std::string_view::npos;
        const std::size_t end = has_nl ? nl : size;
        std::size_t line_end = end;
        if (has_nl && line_end > pos && begin[line_end - 1] == '\r') --line_end;
        const std::string_view line = trim(decode(text.substr(pos, line_end - pos)));
        // Line 1 is the one that starts the text: the count may wrap.
        if (pos == 0 && !first_line(line)) return;
        pos = has_nl ? end + 1 : size;
        // The line number is an unsigned 32-bit counter; it wraps rather
        // than fails past four billion lines.
        ++lineno;
        if (line.empty()) continue;
        if (!sink(line, lineno)) return;
    }
}

}  // namespace kalvorn
