// File: args.h
// Argument matching with the interpreter's usual error texts, and the
// "while processing" note added to a failed argument's error.
#pragma once

#include <cstddef>
#include <span>

#include "py_ref.h"

namespace kalvorn::py {

// The parameters of one function: every one may be given by position or by
// keyword, and the first `required` of them must be given.
struct Parameters {
    const char* function;  // as the messages name it: "parse()", "HookError.__new__()"
    std::span<const char* const> names;
    std::size_t required;
};

// Fills `out` (one slot per parameter, borrowed, null when not given) from
// the fast-call convention. False with TypeError set on a mismatch.
[[nodiscard]] bool match_fastcall(const Parameters& parameters, PyObject* const* args, Py_ssize_t nargs,
                                  PyObject* kwnames, std::span<PyObject*> out);

// The same for a tuple of positional arguments and a dict (or null) of
// keyword arguments, as a type's tp_new receives them.
[[nodiscard]] bool match_tuple(const Parameters& parameters, PyObject* args, PyObject* kwargs,
                               std::span<PyObject*> out);

// Adds the note "while processing '<name>'" to the pending error through
// its add_note method; when that cannot be done the error goes without it.
void add_argument_note(const char* name) noexcept;

}  // namespace kalvorn::py
