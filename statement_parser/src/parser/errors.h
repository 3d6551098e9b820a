// File: errors.h
// What a failed parse returns: the StatementError kinds, the syntax failure
// detail with its line number, and the parser-state context names.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kalvorn {

// The parser's state, which is also the context in which a failure arose;
// the code is what the detail records, the name is what users read. The
// codes follow their own order, not that of the machine's progress.
enum class ParserContext : std::uint8_t {
    Header = 0,           // between the first line and the first section
    Document = 1,         // inside a document section
    Account = 2,          // inside an account section
    Finished = 3,         // after "КонецФайла"
    Init = 4,             // before the first line
    ReadNextSection = 5,  // between sections
};

inline constexpr std::array<std::string_view, 6> parser_state_names = {
    "header", "document", "account", "finished", "init", "read_next_section",
};

constexpr std::string_view context_name(ParserContext c) noexcept {
    return parser_state_names[static_cast<std::size_t>(c)];
}

enum class SyntaxErrorKind : std::uint8_t {
    UnexpectedSection = 0,    // a keyword the state does not accept: found, context
    UnexpectedAttribute = 1,  // a key/value line outside header and sections: key, value
    UnrecognizedLine = 2,     // no keyword and no "=": line
    MissingField = 3,         // an account section without its number: field, context
    AccountParseError = 4,    // the interval could not be read: message
    DocumentParseError = 5,   // reserved; the core never produces it: message
    HookError = 6,            // a hook answered Error: message
};

// One syntax failure. `text` is the kind's first text field (found, key,
// line, field or message); `value` is used by UnexpectedAttribute only and
// `context` by UnexpectedSection and MissingField only.
struct SyntaxErrorDetail {
    SyntaxErrorKind kind;
    std::uint32_t lineno = 0;
    std::string text;
    std::string value;
    ParserContext context = ParserContext::Init;
};

enum class StatementErrorKind : std::uint8_t {
    Empty,            // no bytes, or only TAB LF FF CR and space
    NotStatement,     // malformed encoding, implausible text, or a wrong first line
    Unfinished,       // the text ended before "КонецФайла" was accepted
    InvalidDocument,  // reserved; the core never returns it
    Syntax,           // see `detail`
};

struct StatementError {
    StatementErrorKind kind;
    SyntaxErrorDetail detail{};  // meaningful for Syntax only
};

}  // namespace kalvorn
