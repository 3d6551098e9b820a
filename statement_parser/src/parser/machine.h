// File: machine.h
// The section state machine: it takes the statement's lines one by one,
// keeps the header, collects each section's pairs, runs the hooks at a
// section's end line, hands the section to its reader, and at the end of
// the input gives the Statement or the reason there is none.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "parser/attrs.h"
#include "parser/errors.h"
#include "parser/hooks.h"
#include "parser/lines.h"
#include "parser/model.h"
#include "parser/result.h"

namespace kalvorn {

// Told whenever the machine holds no view into the lines it was given, so
// that their room may be reused: after every line outside a section and
// when a section closes.
struct LinesReleased {
    void (*notify)(void* context) = nullptr;
    void* context = nullptr;

    void operator()() const {
        if (notify) notify(context);
    }
};

// The machine's state; `phase` is the context code that failures record.
// The header map lives here until the first section begins; the Statement
// from then on.
struct ParserState {
    ParserContext phase = ParserContext::Init;
    StringMap header;
    std::optional<Statement> statement;
    AttrList attrs;
    std::string_view document_kind;  // in a document section only
    TextPool hook_texts;             // with hooks: room for the next section's map
    LinesReleased lines_released;
};

// The UnexpectedSection failure for a keyword token met in `context`.
SyntaxErrorDetail unexpected_section(const LineToken& token, ParserContext context, std::uint32_t lineno);

// Advances the state by one token. On failure the state must be discarded.
[[nodiscard]] std::optional<SyntaxErrorDetail> parser_step(ParserState& state, const LineToken& token,
                                                           std::uint32_t lineno, std::span<HookFn* const> hooks,
                                                           bool utf8_input);

// Takes one trimmed, non-blank line: a keyword or a key/value line goes to
// parser_step, any other line is the UnrecognizedLine failure.
[[nodiscard]] std::optional<SyntaxErrorDetail> parser_line(ParserState& state, std::string_view line,
                                                           std::uint32_t lineno, std::span<HookFn* const> hooks,
                                                           bool utf8_input);

// The end of the input: the Statement when the state is Finished, else
// the Unfinished failure.
[[nodiscard]] Expected<Statement, StatementError> parser_end(ParserState&& state);

}  // namespace kalvorn
