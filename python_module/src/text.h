// File: text.h
// Texts between the module and the interpreter: new str objects from UTF-8,
// str arguments read as UTF-8, the texts of failed downcasts, and the text
// forms in which dates and amounts reach Python code.
#pragma once

#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "parser/date.h"
#include "parser/decimal.h"
#include "py_ref.h"

namespace kalvorn::py {

// A new str from UTF-8 text; a failure is an internal failure.
PyRef new_text(std::string_view text, std::source_location where = std::source_location::current());

// A new str of a record's text (UTF-8, well-formed as every record text
// is) on every call, its characters written in place: the host's UTF-8
// decoder is slower, on CPython for anything but ASCII, on PyPy for ASCII
// and Cyrillic alike. None for an absent text.
PyRef new_record_text(std::string_view text, std::source_location where = std::source_location::current());
PyRef new_optional_record_text(std::optional<std::string_view> text,
                               std::source_location where = std::source_location::current());

// A str argument (or subclass) as its UTF-8 form. On failure the error is
// set (the downcast TypeError, or the host's encoding error).
[[nodiscard]] bool extract_text(PyObject* object, std::string& out);
[[nodiscard]] bool extract_text_view(PyObject* object, std::string_view& out);

// The qualified name of the object's type, or "<failed to extract type name>".
std::string type_name_of(PyObject* object);

// The text of a failed downcast: "'None' is not an instance of 'T'" for
// None, else "'<type>' object is not an instance of 'T'".
std::string not_an_instance_text(PyObject* object, std::string_view target);

// Raises TypeError with not_an_instance_text.
void raise_not_an_instance(PyObject* object, std::string_view target);

// A Python text that has no UTF-8 form (lone surrogates) written as UTF-8
// with each surrogate code unit's three bytes shown as three U+FFFD.
std::string utf8_lossy(PyObject* text);

// The text forms of typed values, appended to `out`: a date in ISO
// calendar form, an amount in plain decimal notation.
inline void append_text_form(std::string& out, const Date& value) { append_iso_date(out, value); }
inline void append_text_form(std::string& out, const Decimal& value) { append_decimal_text(out, value); }

// The text form of a value alone, made in `scratch`; absent stays absent.
template <class T>
std::string_view text_form(const T& value, std::string& scratch) {
    scratch.clear();
    append_text_form(scratch, value);
    return scratch;
}

template <class T>
std::optional<std::string_view> text_form(const std::optional<T>& value, std::string& scratch) {
    if (!value) return std::nullopt;
    return text_form(*value, scratch);
}

}  // namespace kalvorn::py
