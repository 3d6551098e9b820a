// File: args.h
// Argument matching with the interpreter's usual error texts, the
// extraction of text arguments, and the "while processing" note.
#pragma once

#include <cstddef>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>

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

// The qualified name of the object's type, or "<failed to extract type name>".
std::string type_name_of(PyObject* object);

// The text of a failed downcast: "'None' is not an instance of 'T'" for
// None, else "'<type>' object is not an instance of 'T'".
std::string not_an_instance_text(PyObject* object, std::string_view target);

// Raises TypeError with not_an_instance_text; gives an empty PyRef / false.
void raise_not_an_instance(PyObject* object, std::string_view target);

// A str argument (or subclass) as its UTF-8 form. On failure the error is
// set (the downcast TypeError, or the host's encoding error).
[[nodiscard]] bool extract_text(PyObject* object, std::string& out);
[[nodiscard]] bool extract_text_view(PyObject* object, std::string_view& out);

// Adds the note "while processing '<name>'" to the pending error through
// its add_note method; when that cannot be done the error goes without it.
void add_argument_note(const char* name) noexcept;

// A new str from UTF-8 text; a failure is an internal failure.
PyRef new_text(std::string_view text, std::source_location where = std::source_location::current());
// None for an absent text, else new_text.
PyRef new_optional_text(std::optional<std::string_view> text,
                        std::source_location where = std::source_location::current());

// A Python text that has no UTF-8 form (lone surrogates) written as UTF-8
// with each surrogate code unit's three bytes shown as three U+FFFD.
std::string utf8_lossy(PyObject* text);

}  // namespace kalvorn::py
