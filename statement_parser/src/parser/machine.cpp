// File: machine.cpp
#include "parser/machine.h"

#include <string>
#include <utility>
#include <vector>

#include "parser/sections.h"

namespace kalvorn {

namespace {

SyntaxErrorDetail unexpected_attribute(const LineToken& token, std::uint32_t lineno) {
    return {SyntaxErrorKind::UnexpectedAttribute, lineno, std::string(token.key), std::string(token.value),
            ParserContext::Init};
}

void begin_section(ParserState& state, LineKind kind, std::string_view document_kind, bool utf8_input) {
    if (!state.statement) {
        state.statement.emplace();
        state.statement->header = std::move(state.header);
        state.statement->utf8_input = utf8_input;
    }
    state.attrs.clear();
    if (kind == LineKind::AccountBegin) {
        state.phase = ParserPhase::InAccount;
    } else {
        state.phase = ParserPhase::InDocument;
        state.document_kind = document_kind;
    }
}

// The section's pairs as views, taken from the hooks' map.
std::vector<TextPair> map_pairs(const StringMap& map) {
    std::vector<TextPair> pairs;
    pairs.reserve(map.size());
    for (const auto& [key, value] : map) pairs.emplace_back(key, value);
    return pairs;
}

// Hands the pairs to the reader of the section's kind.
std::optional<SyntaxErrorDetail> read_section(ParserState& state, SectionPairs pairs, std::uint32_t lineno) {
    Statement& statement = *state.statement;
    if (state.phase == ParserPhase::InAccount) return finish_account_section(pairs, statement, lineno);
    finish_document_section(statement, pairs, state.document_kind, lineno);
    return std::nullopt;
}

std::optional<SyntaxErrorDetail> finish_section(ParserState& state, std::uint32_t lineno,
                                                std::span<HookFn* const> hooks) {
    std::optional<SyntaxErrorDetail> failure;
    if (hooks.empty()) {
        failure = read_section(state, state.attrs.pairs(), lineno);
    } else {
        const SectionType type =
            state.phase == ParserPhase::InAccount ? SectionType::Account : SectionType::Document;
        StringMap map = attrs_to_map(state.attrs, state.hook_texts);
        for (HookFn* hook : hooks) {
            HookOutcome outcome = hook->call(type, map, *state.statement);
            switch (outcome.kind) {
                case HookOutcome::Kind::Continue:
                    continue;
                case HookOutcome::Kind::Error:
                    return SyntaxErrorDetail{SyntaxErrorKind::HookError, lineno, std::move(outcome.message), {},
                                             ParserContext::Init};
                case HookOutcome::Kind::Skip:
                    add_warning(*state.statement, lineno, std::move(outcome.message));
                    state.hook_texts.give_back(std::move(map));
                    state.attrs.clear();
                    state.phase = ParserPhase::ReadNextSection;
                    return std::nullopt;
            }
        }
        const std::vector<TextPair> pairs = map_pairs(map);
        failure = read_section(state, pairs, lineno);
        state.hook_texts.give_back(std::move(map));
    }
    state.attrs.clear();
    state.phase = ParserPhase::ReadNextSection;
    return failure;
}

}  // namespace

ParserContext parser_context(ParserPhase phase) noexcept {
    switch (phase) {
        case ParserPhase::Init: return ParserContext::Init;
        case ParserPhase::Header: return ParserContext::Header;
        case ParserPhase::InDocument: return ParserContext::Document;
        case ParserPhase::InAccount: return ParserContext::Account;
        case ParserPhase::ReadNextSection: return ParserContext::ReadNextSection;
        case ParserPhase::Finished: return ParserContext::Finished;
    }
    return ParserContext::Init;
}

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

std::optional<SyntaxErrorDetail> parser_step(ParserState& state, const LineToken& token, std::uint32_t lineno,
                                             std::span<HookFn* const> hooks, bool utf8_input) {
    const auto unexpected = [&] { return unexpected_section(token, parser_context(state.phase), lineno); };
    switch (state.phase) {
        case ParserPhase::Init:
            if (!token.is_keyword) return unexpected_attribute(token, lineno);
            if (token.kind != LineKind::Exchange) return unexpected();
            state.phase = ParserPhase::Header;
            return std::nullopt;
        case ParserPhase::Header:
            if (!token.is_keyword) {
                state.header.insert(std::string(token.key), std::string(token.value));
                return std::nullopt;
            }
            if (token.kind != LineKind::AccountBegin && token.kind != LineKind::DocumentBegin) return unexpected();
            begin_section(state, token.kind, token.document_kind, utf8_input);
            return std::nullopt;
        case ParserPhase::InDocument:
        case ParserPhase::InAccount: {
            if (!token.is_keyword) {
                state.attrs.upsert_attr(token.key, token.value);
                return std::nullopt;
            }
            const LineKind end =
                state.phase == ParserPhase::InAccount ? LineKind::AccountEnd : LineKind::DocumentEnd;
            if (token.kind != end) return unexpected();
            return finish_section(state, lineno, hooks);
        }
        case ParserPhase::ReadNextSection:
            if (!token.is_keyword) return unexpected_attribute(token, lineno);
            if (token.kind == LineKind::FileEnd) {
                state.phase = ParserPhase::Finished;
                return std::nullopt;
            }
            if (token.kind != LineKind::AccountBegin && token.kind != LineKind::DocumentBegin) return unexpected();
            begin_section(state, token.kind, token.document_kind, utf8_input);
            return std::nullopt;
        case ParserPhase::Finished:
            if (!token.is_keyword) return unexpected_attribute(token, lineno);
            return unexpected();
    }
    return std::nullopt;
}

}  // namespace kalvorn
