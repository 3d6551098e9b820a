// File: machine.h
// The section state machine: it keeps the header, collects each section's
// pairs, runs the hooks at a section's end line and hands the section to
// its reader.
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

namespace kalvorn {

enum class ParserPhase : std::uint8_t { Init, Header, InDocument, InAccount, ReadNextSection, Finished };

// The machine's state. The header map lives here until the first section
// begins; the Statement from then on.
struct ParserState {
    ParserPhase phase = ParserPhase::Init;
    StringMap header;
    std::optional<Statement> statement;
    AttrList attrs;
    std::string_view document_kind;  // InDocument only
    TextPool hook_texts;  // with hooks: room for the next section's map
};

ParserContext parser_context(ParserPhase phase) noexcept;

// The UnexpectedSection failure for a keyword token met in `context`.
SyntaxErrorDetail unexpected_section(const LineToken& token, ParserContext context, std::uint32_t lineno);

// Advances the state by one token. On failure the state must be discarded.
[[nodiscard]] std::optional<SyntaxErrorDetail> parser_step(ParserState& state, const LineToken& token,
                                                           std::uint32_t lineno, std::span<HookFn* const> hooks,
                                                           bool utf8_input);

}  // namespace kalvorn
