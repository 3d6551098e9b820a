// File: errors.h
// The module's exception family, rooted at ParseError; the pending error
// values through which parse raises them (a value names the type and holds
// the message, and the exception instance is made only when the value is
// raised, or earlier, when the instance itself is needed); and the one
// mapping from the core's failures to them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "guard.h"
#include "parser/errors.h"
#include "py_ref.h"

namespace kalvorn::py {

// In the order in which the module adds them.
enum class ExceptionKind : std::uint8_t {
    ParseError,
    NotStatementError,
    EmptyInputError,
    UnfinishedError,
    SyntaxError,
};

inline constexpr std::array<std::string_view, 5> exception_names = {
    "ParseError", "NotStatementError", "EmptyInputError", "UnfinishedError", "SyntaxError",
};
static_assert(exception_names.size() == static_cast<std::size_t>(ExceptionKind::SyntaxError) + 1);

// The type object, created first when needed (an internal failure when it
// cannot be); borrowed and valid for the process.
PyObject* exception_type(ExceptionKind kind);

class PendingError {
public:
    // A fixed text of the program; the value owns nothing.
    PendingError(ExceptionKind kind, std::string_view fixed_message) noexcept
        : kind_(kind), message_(fixed_message) {}
    // A formatted text that the value owns.
    PendingError(ExceptionKind kind, std::string&& message) noexcept : kind_(kind), message_(std::move(message)) {}

    // Sets the error on the interpreter, with its instance made.
    void raise() &&;

    // The exception instance, made now and kept for a later raise().
    PyObject* instance();

private:
    void normalize();

    ExceptionKind kind_;
    std::variant<std::string_view, std::string> message_;
    std::optional<FetchedError> normalised_;
};

// Raises the exception that a failure of the core maps to, a SyntaxError
// with its detail object set. Always an empty PyRef with the error set (the
// detail object's own failure when it cannot be made or set).
PyRef raise_statement_error(StatementError&& error);

}  // namespace kalvorn::py
