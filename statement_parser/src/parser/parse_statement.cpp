// File: parse_statement.cpp
#include "parser/parse_statement.h"

#include <utility>

#include "parser/decoder.h"
#include "parser/lines.h"
#include "parser/machine.h"
#include "parser/unicode.h"

namespace kalvorn {

namespace {

// The first line, up to its first LF, trimmed: a CR before the LF is white
// space to the trimming.
bool has_exchange_first_line(std::string_view line) noexcept { return trim(line) == exchange_keyword; }

}  // namespace

Expected<Statement, StatementError> parse_statement(std::span<HookFn* const> hooks, std::string_view input) {
    InputText input_text;
    if (const auto failure = decode_input(input, input_text)) return Err{StatementError{*failure}};
    const bool windows_1251 = input_text.encoding == TextEncoding::Windows1251;

    LineArena arena;
    const std::string_view text = input_text.bytes;
    const std::string_view first_line = text.substr(0, text.find('\n'));
    if (!has_exchange_first_line(windows_1251 ? arena.decode_windows_1251(first_line, text) : first_line)) {
        return Err{StatementError{StatementErrorKind::NotStatement}};
    }

    ParserState state;
    std::optional<SyntaxErrorDetail> failure;
    const auto sink = [&](std::string_view line, std::uint32_t lineno) {
        failure = parser_line(state, line, lineno, hooks, input_text.utf8_input);
        return !failure;
    };
    if (windows_1251) {
        // The decoded lines live in the arena until the machine no longer
        // looks at them.
        state.lines_released = {[](void* a) { static_cast<LineArena*>(a)->reset(); }, &arena};
        for_each_line(text, [&](std::string_view bytes) { return arena.decode_windows_1251(bytes, text); }, sink);
    } else {
        for_each_line(text, sink);
    }
    if (failure) return Err{StatementError{StatementErrorKind::Syntax, std::move(*failure)}};
    return parser_end(std::move(state));
}

}  // namespace kalvorn
