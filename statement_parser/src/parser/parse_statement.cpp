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

bool in_section(ParserPhase phase) noexcept {
    return phase == ParserPhase::InDocument || phase == ParserPhase::InAccount;
}

// A trimmed, non-blank line as a token, or the UnrecognizedLine failure.
std::optional<LineToken> tokenize(std::string_view line) noexcept {
    const ClassifiedLine classified = classify_line(line);
    if (classified.kind != LineKind::Other) return LineToken::keyword(classified.kind, classified.document_kind);
    const std::size_t eq = classified.equals;
    if (eq == std::string_view::npos) return std::nullopt;
    return LineToken::key_value(trim(line.substr(0, eq)), trim(line.substr(eq + 1)));
}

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
        const std::optional<LineToken> token = tokenize(line);
        if (!token) {
            failure = SyntaxErrorDetail{SyntaxErrorKind::UnrecognizedLine, lineno, std::string(line), {},
                                        ParserContext::Init};
            return false;
        }
        failure = parser_step(state, *token, lineno, hooks, input_text.utf8_input);
        return !failure;
    };
    if (windows_1251) {
        // Outside a section no earlier line is looked at again, so the
        // decoded lines can go.
        const auto decode = [&](std::string_view bytes) {
            if (!in_section(state.phase)) arena.reset();
            return arena.decode_windows_1251(bytes, text);
        };
        for_each_line(text, decode, sink);
    } else {
        for_each_line(text, sink);
    }
    if (failure) return Err{StatementError{StatementErrorKind::Syntax, std::move(*failure)}};
    if (state.phase != ParserPhase::Finished) return Err{StatementError{StatementErrorKind::Unfinished}};
    return std::move(*state.statement);
}

}  // namespace kalvorn
