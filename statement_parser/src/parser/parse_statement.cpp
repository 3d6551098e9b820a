// File: parse_statement.cpp
#include "parser/parse_statement.h"

#include <utility>

#include "parser/decoder.h"
#include "parser/lines.h"
#include "parser/machine.h"

namespace kalvorn {

Expected<Statement, StatementError> parse_statement(std::span<HookFn* const> hooks, std::string_view input) {
    InputText input_text;
    if (const auto failure = decode_input(input, input_text)) return Err{StatementError{*failure}};
    const std::string_view text = input_text.bytes;

    // Line 1 is cut, decoded and trimmed as every line is, and must then be
    // the exchange keyword; it goes on to the machine as line 1.
    bool is_statement = false;
    const auto first_line = [&](std::string_view line) { return is_statement = line == exchange_keyword; };
    LineArena arena;
    ParserState state;
    std::optional<SyntaxErrorDetail> failure;
    const auto sink = [&](std::string_view line, std::uint32_t lineno) {
        failure = parser_line(state, line, lineno, hooks, input_text.utf8_input);
        return !failure;
    };
    if (input_text.encoding == TextEncoding::Windows1251) {
        // The decoded lines live in the arena until the machine no longer
        // looks at them.
        state.lines_released = {[](void* a) { static_cast<LineArena*>(a)->reset(); }, &arena};
        for_each_line(text, [&](std::string_view bytes) { return arena.decode_windows_1251(bytes, text); },
                      first_line, sink);
    } else {
        for_each_line(text, [](std::string_view line) { return line; }, first_line, sink);
    }
    if (!is_statement) return Err{StatementError{StatementErrorKind::NotStatement}};
    if (failure) return Err{StatementError{StatementErrorKind::Syntax, std::move(*failure)}};
    return parser_end(std::move(state));
}

}  // namespace kalvorn
