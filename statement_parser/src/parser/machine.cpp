// File: machine.cpp
#include "parser/machine.h"

#include <string>
#include <utility>

#include "parser/sections.h"

namespace kalvorn {

namespace {

// The context is left at Init because the detail reads it only for UnexpectedSection and
// MissingField.
SyntaxErrorDetail unexpected_attribute(const LineToken& token, std::uint32_t lineno) {
    return {SyntaxErrorKind::UnexpectedAttribute, lineno, std::string(token.key), std::string(token.value),
            ParserContext::Init};
}

// The statement is created at the first section only, taking the header pairs and utf8_input then.
// Header pairs are accepted only in the Header phase, so none can arrive after this move.
// document_kind stays a view into the line until the section ends.
void begin_section(ParserState& state, LineKind kind, std::string_view document_kind, bool utf8_input) {
    if (!state.statement) {
        state.statement.emplace();
        state.statement->header = std::move(state.header);
        state.statement->utf8_input = utf8_input;
    }
    state.attrs.clear();
    if (kind == LineKind::AccountBegin) {
        state.phase = ParserContext::Account;
    } else {
        state.phase = ParserContext::Document;
        state.document_kind = document_kind;
    }
}

// parser_step uses this to tell when the attrs and document_kind may still hold views into the
// lines.
bool in_section(ParserContext phase) noexcept {
    return phase == ParserContext::Document || phase == ParserContext::Account;
}

// Hands the pairs (the list's views, or the hooks' map) to the reader of
// the section's kind.
template <class Pairs>
std::optional<SyntaxErrorDetail> read_section(ParserState& state, const Pairs& pairs, std::uint32_t lineno) {
    // Account failures reach the caller as syntax errors. Document failures become warnings inside
    // finish_document_section, so this path always gives nothing.
    Statement& statement = *state.statement;
    if (state.phase == ParserContext::Account) return finish_account_section(pairs, statement, lineno);
    finish_document_section(statement, pairs, state.document_kind, lineno);
    return std::nullopt;
}

// Without hooks the section is read straight from the attrs' views. With hooks the attrs become
// one owned map, and every hook sees and may change that same map in turn. An Error returns at
// once with the section's end line, and a Skip drops the section but leaves the parse going.
std::optional<SyntaxErrorDetail> finish_section(ParserState& state, std::uint32_t lineno,
                                                std::span<HookFn* const> hooks) {
    std::optional<SyntaxErrorDetail> failure;
    if (hooks.empty()) {
        failure = read_section(state, state.attrs, lineno);
    } else {
        const SectionType type =
            state.phase == ParserContext::Account ? SectionType::Account : SectionType::Document;
        // One map serves all hooks, so a later hook sees an earlier hook's changes.
        StringMap map = attrs_to_map(state.attrs, state.hook_texts);
        for (HookFn* hook : hooks) {
            HookOutcome outcome = hook->call(type, map, *state.statement);
            switch (outcome.kind) {
                case HookOutcome::Kind::Continue:
                    continue;
                case HookOutcome::Kind::Error:
                    return SyntaxErrorDetail{SyntaxErrorKind::HookError, lineno, std::move(outcome.message), {},
                                             ParserContext::Init};
                // A skipped section ends like a read one: its attrs are cleared and the machine
                // waits for the next section. The statement keeps only the warning.
                case HookOutcome::Kind::Skip:
                    add_warning(*state.statement, lineno, std::move(outcome.message));
                    state.hook_texts.give_back(std::move(map));
                    state.attrs.clear();
                    state.phase = ParserContext::ReadNextSection;
                    return std::nullopt;
            }
        }
        // This runs only when every hook answered Continue, and it reads the map, not the attrs,
        // so the hooks' rewrites take effect.
        failure = read_section(state, map, lineno);
        state.hook_texts.give_back(std::move(map));
    }
    // The phase moves on even when an account section failed. The failure still ends the parse
    // through the returned detail.
    state.attrs.clear();
    state.phase = ParserContext::ReadNextSection;
    return failure;
}

// Init accepts only the Exchange line. Header gathers pairs until a section begins, and inside a
// section only the matching end keyword is accepted: "КонецДокумента" inside an account section
// gives UnexpectedSection with context Account. FileEnd is accepted only between sections.
std::optional<SyntaxErrorDetail> step(ParserState& state, const LineToken& token, std::uint32_t lineno,
                                      std::span<HookFn* const> hooks, bool utf8_input) {
    const auto unexpected = [&] { return unexpected_section(token, state.phase, lineno); };
    switch (state.phase) {
        case ParserContext::Init:
            if (!token.is_keyword) return unexpected_attribute(token, lineno);
            if (token.kind != LineKind::Exchange) return unexpected();
            state.phase = ParserContext::Header;
            return std::nullopt;
        case ParserContext::Header:
            if (!token.is_keyword) {
                state.header.insert(std::string(token.key), std::string(token.value));
                return std::nullopt;
            }
            // "КонецФайла" straight after the header is refused here, so Finished is reached only
            // from ReadNextSection, after at least one section has created the statement.
            if (token.kind != LineKind::AccountBegin && token.kind != LineKind::DocumentBegin) return unexpected();
            begin_section(state, token.kind, token.document_kind, utf8_input);
            return std::nullopt;
        case ParserContext::Document:
        case ParserContext::Account: {
            if (!token.is_keyword) {
                state.attrs.upsert_attr(token.key, token.value);
                return std::nullopt;
            }
            const LineKind end =
                state.phase == ParserContext::Account ? LineKind::AccountEnd : LineKind::DocumentEnd;
            if (token.kind != end) return unexpected();
            return finish_section(state, lineno, hooks);
        }
        case ParserContext::ReadNextSection:
            if (!token.is_keyword) return unexpected_attribute(token, lineno);
            if (token.kind == LineKind::FileEnd) {
                state.phase = ParserContext::Finished;
                return std::nullopt;
            }
            if (token.kind != LineKind::AccountBegin && token.kind != LineKind::DocumentBegin) return unexpected();
            begin_section(state, token.kind, token.document_kind, utf8_input);
            return std::nullopt;
        case ParserContext::Finished:
            // Once Finished, every further non-blank line is an error.
            if (!token.is_keyword) return unexpected_attribute(token, lineno);
            return unexpected();
    }
    return std::nullopt;
}

// A trimmed, non-blank line as a token, or none for a line that is no
// keyword and holds no "=".
std::optional<LineToken> tokenize(std::string_view line) noexcept {
    // Only lines classified Other can become key/value pairs. Both sides are trimmed, so "Sum =
    // 10" gives key "Sum" and value "10", and "=x" gives an empty key.
    const ClassifiedLine classified = classify_line(line);
    if (classified.kind != LineKind::Other) return LineToken::keyword(classified.kind, classified.document_kind);
    const std::size_t eq = classified.equals;
    if (eq == std::string_view::npos) return std::nullopt;
    return LineToken::key_value(trim(line.substr(0, eq)), trim(line.substr(eq + 1)));
}

}  // namespace

// The found text is rebuilt from the kind, not copied from the line. A DocumentBegin shows
// "СекцияДокумент=" and its kind with no spaces, whatever spacing the line had.
SyntaxErrorDetail unexpected_section(const LineToken& token, ParserContext context, std::uint32_t lineno) {
    std::string found;
    switch (token.kind) {
        case LineKind::Exchange: found = exchange_keyword; break;
        case LineKind::AccountBegin: found = account_begin_keyword; break;
        case LineKind::AccountEnd: found = account_end_keyword; break;
        case LineKind::DocumentBegin:
            found.reserve(document_begin_keyword.size() + 1 + token.document_kind.size());
            found.append(document_begin_keyword).append("=").append(token.document_kind);
            break;
        case LineKind::DocumentEnd: found = document_end_keyword; break;
        case LineKind::FileEnd: found = file_end_keyword; break;
        case LineKind::Other: break;
    }
    return {SyntaxErrorKind::UnexpectedSection, lineno, std::move(found), {}, context};
}

// Nothing is released on failure or while a section is open, since the attrs and document_kind may
// then hold views into the lines.
std::optional<SyntaxErrorDetail> parser_step(ParserState& state, const LineToken& token, std::uint32_t lineno,
                                             std::span<HookFn* const> hooks, bool utf8_input) {
    auto failure = step(state, token, lineno, hooks, utf8_input);
    // Every view is copied or dropped by now, unless a section is open.
    if (!failure && !in_section(state.phase)) state.lines_released();
    return failure;
}

// A line is trimmed and non-blank here. One with no keyword and no "=" fails whatever the phase
// is.
std::optional<SyntaxErrorDetail> parser_line(ParserState& state, std::string_view line, std::uint32_t lineno,
                                             std::span<HookFn* const> hooks, bool utf8_input) {
    const std::optional<LineToken> token = tokenize(line);
    if (!token) {
        return SyntaxErrorDetail{SyntaxErrorKind::UnrecognizedLine, lineno, std::string(line), {},
                                 ParserContext::Init};
    }
    return parser_step(state, *token, lineno, hooks, utf8_input);
}

// Finished can only follow a completed section, so the statement exists whenever it is moved out
// here.
Expected<Statement, StatementError> parser_end(ParserState&& state) {
    if (state.phase != ParserContext::Finished) return Err{StatementError{StatementErrorKind::Unfinished}};
    return std::move(*state.statement);
}

}  // namespace kalvorn
