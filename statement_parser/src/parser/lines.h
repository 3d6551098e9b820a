// File: lines.h
// Line kinds and line tokens: what one trimmed, non-blank line of a
// statement is to the section state machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kalvorn {

enum class LineKind : std::uint8_t {
    Exchange = 0,       // "1CClientBankExchange"
    AccountBegin = 1,   // "СекцияРасчСчет"
    AccountEnd = 2,     // "КонецРасчСчет"
    DocumentBegin = 3,  // "СекцияДокумент" "=" kind
    DocumentEnd = 4,    // "КонецДокумента"
    FileEnd = 5,        // "КонецФайла"
    Other = 6,          // anything else
};

inline constexpr std::string_view exchange_keyword = "1CClientBankExchange";
inline constexpr std::string_view account_begin_keyword = "СекцияРасчСчет";
inline constexpr std::string_view account_end_keyword = "КонецРасчСчет";
inline constexpr std::string_view document_begin_keyword = "СекцияДокумент";
inline constexpr std::string_view document_end_keyword = "КонецДокумента";
inline constexpr std::string_view file_end_keyword = "КонецФайла";

struct ClassifiedLine {
    LineKind kind;
    std::string_view document_kind;  // DocumentBegin only: a view into the line
    std::size_t equals;              // position of the first "=", or npos
};

// `line` is trimmed and not empty. Comparison is exact, byte for byte.
ClassifiedLine classify_line(std::string_view line) noexcept;

// What the state machine consumes: a key/value line or a keyword line.
// All texts are views into the statement's text.
struct LineToken {
    bool is_keyword;
    LineKind kind;                   // keywords only: Exchange..FileEnd
    std::string_view key;            // key/value lines only, trimmed
    std::string_view value;          // key/value lines only, trimmed
    std::string_view document_kind;  // DocumentBegin only

    static LineToken key_value(std::string_view k, std::string_view v) noexcept {
        return {false, LineKind::Other, k, v, {}};
    }
    static LineToken keyword(LineKind kind, std::string_view document_kind = {}) noexcept {
        return {true, kind, {}, {}, document_kind};
    }
};

// Calls `sink(line, lineno)` for each line of `text`: a line ends at LF,
// one CR before the LF is dropped, `decode` turns the line's bytes into
// UTF-8 and the result is trimmed; blank lines are skipped but counted, and
// the first line is 1. Stops early when `sink` returns false.
//
// Line 1, blank or not, is shown to `first_line(line)` before anything
// else, and nothing more is read unless it answers true. An empty text has
// no line 1.
template <class Decode, class FirstLine, class Sink>
void for_each_line(std::string_view text, Decode&& decode, FirstLine&& first_line, Sink&& sink);

template <class Decode, class Sink>
void for_each_line(std::string_view text, Decode&& decode, Sink&& sink) {
    for_each_line(text, decode, [](std::string_view) { return true; }, sink);
}

// The same over text that is UTF-8 already.
template <class Sink>
void for_each_line(std::string_view text, Sink&& sink) {
    for_each_line(text, [](std::string_view line) { return line; }, sink);
}

}  // namespace kalvorn

#include "parser/lines_inl.h"
