// File: errors.h
// The module's exception family, rooted at ParseError, and the pending
// error values through which parse raises them: a value names the type and
// holds the message, and the exception instance is made only when the value
// is raised (or earlier, when the instance itself is needed).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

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
    PyRef type_, value_, traceback_;  // set once normalised
};

}  // namespace kalvorn::py
