// File: text.cpp
#include "text.h"

#include <cstdint>
#include <cstring>

#include "parser/utf8.h"

#include "guard.h"

namespace kalvorn::py {

std::string type_name_of(PyObject* object) {
    PyRef name = PyRef::steal(PyType_GetQualName(Py_TYPE(object)));
    // A failed lookup or a name that is not a str is cleared, so the caller's TypeError is the
    // only error left set, and the fixed placeholder stands in for the name.
    if (!name || !PyUnicode_Check(name.get())) {
        PyErr_Clear();
        return "<failed to extract type name>";
    }
    // Read lossily, since a qualified name may hold lone surrogates that have no UTF-8 form.
    return utf8_lossy(name.get());
}

std::string not_an_instance_text(PyObject* object, std::string_view target) {
    std::string text = "'";
    // None gets its own wording, without the word "object" after the type.
    if (object == Py_None) {
        text += "None' is not an instance of '";
    } else {
        text += type_name_of(object);
        text += "' object is not an instance of '";
    }
    text += target;
    text += '\'';
    return text;
}

void raise_not_an_instance(PyObject* object, std::string_view target) {
    const std::string text = not_an_instance_text(object, target);
    PyErr_SetObject(PyExc_TypeError, new_text(text).get());
}

bool extract_text_view(PyObject* object, std::string_view& out) {
    if (!PyUnicode_Check(object)) {
        raise_not_an_instance(object, "str");
        return false;
    }
    Py_ssize_t size = 0;
    // The UTF-8 buffer belongs to the str object, so the view stays valid only while that object
    // lives; a str with lone surrogates gives null, with the host's encoding error already set.
    const char* data = PyUnicode_AsUTF8AndSize(object, &size);
    if (!data) return false;
    out = std::string_view(data, static_cast<std::size_t>(size));
    return true;
}

bool extract_text(PyObject* object, std::string& out) {
    std::string_view view;
    if (!extract_text_view(object, view)) return false;
    // Copied, so the result outlives the argument object.
    out.assign(view);
    return true;
}

PyRef new_text(std::string_view text, std::source_location where) {
    return must(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())), where);
}

namespace {

// Whether every byte is ASCII, eight at a time.
bool is_ascii(std::string_view text) noexcept {
    std::size_t i = 0;
    // Each eight-byte word is masked with the high bit of every byte; for 19 bytes, two words
    // cover bytes 0 to 15 and the tail loop checks the last three.
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if (word & 0x8080808080808080u) return false;
    }
    for (; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
    return true;
}

// The code points of `units` narrowed into the str's own storage, whose
// kind `largest` chose.
void store_units(PyObject* s, const char32_t* units, std::size_t count, char32_t largest) noexcept {
    // The storage kind follows the largest code point: below 0x100 one byte, below 0x10000 two
    // bytes, otherwise four; since the str was allocated with the same largest value, no narrowing
    // cast drops bits.
    if (largest < 0x100) {
        Py_UCS1* out = PyUnicode_1BYTE_DATA(s);
        for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<Py_UCS1>(units[i]);
    } else if (largest < 0x10000) {
        Py_UCS2* out = PyUnicode_2BYTE_DATA(s);
        for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<Py_UCS2>(units[i]);
    } else {
        std::memcpy(PyUnicode_4BYTE_DATA(s), units, count * sizeof(char32_t));
    }
}

// The str is allocated with its final length and largest code point but no characters yet; the
// caller must fill every slot before the str is used.
PyRef new_str(const utf8::Extent& extent, std::source_location where) {
    return must(PyUnicode_New(static_cast<Py_ssize_t>(extent.code_points), static_cast<Py_UCS4>(extent.largest)),
                where);
}

}  // namespace

PyRef new_record_text(std::string_view text, std::source_location where) {
    if (is_ascii(text)) {
        // A maximum of 0x7F gives a str whose bytes are exactly the ASCII bytes, so one memcpy
        // fills it; an empty text skips the copy.
        PyRef s = must(PyUnicode_New(static_cast<Py_ssize_t>(text.size()), 0x7F), where);
        if (!text.empty()) std::memcpy(PyUnicode_DATA(s.get()), text.data(), text.size());
        return s;
    }
    // A text of a few hundred bytes is decoded once, into code points on the
    // stack (never more of them than bytes), and then narrowed into the str.
    // A longer one is measured first, then written into the str directly.
    constexpr std::size_t decoded_on_stack = 256;
    if (text.size() <= decoded_on_stack) {
        // A code point takes at least one byte, so 256 units always suffice; e.g. 200 bytes of
        // Cyrillic decode into 100 units, stored in a two-byte-wide str... actually into a
        // one-byte or two-byte str according to the largest code point, here two-byte.
        char32_t units[decoded_on_stack];
        const utf8::Extent extent = utf8::write_units(text, units);
        if (!extent.well_formed) [[unlikely]]
            return new_text(text, where);  // the host's decoder, and its error
        PyRef s = new_str(extent, where);
        store_units(s.get(), units, extent.code_points, extent.largest);
        return s;
    }
    // Measuring first gives the length and kind needed to allocate the str, so the second decoding
    // pass can write straight into its storage without a buffer.
    const utf8::Extent extent = utf8::measure(text);
    if (!extent.well_formed) [[unlikely]]
        return new_text(text, where);
    PyRef s = new_str(extent, where);
    // The branch only picks the output width that matches the kind new_str allocated; each pass
    // decodes the whole text again.
    if (extent.largest < 0x100) {
        utf8::write_units(text, PyUnicode_1BYTE_DATA(s.get()));
    } else if (extent.largest < 0x10000) {
        utf8::write_units(text, PyUnicode_2BYTE_DATA(s.get()));
    } else {
        utf8::write_units(text, PyUnicode_4BYTE_DATA(s.get()));
    }
    return s;
}

PyRef new_optional_record_text(std::optional<std::string_view> text, std::source_location where) {
    // Only an absent text becomes None; an empty text still becomes an empty str.
    if (!text) return PyRef::borrow(Py_None);
    return new_record_text(*text, where);
}

std::string utf8_lossy(PyObject* text) {
    Py_ssize_t size = 0;
    // Fast path: a text with a UTF-8 form is copied as it is.
    if (const char* data = PyUnicode_AsUTF8AndSize(text, &size)) return std::string(data, static_cast<std::size_t>(size));
    // The encoding error is cleared so that the lossy result is returned with no error left set.
    PyErr_Clear();
    std::string out;
    const Py_ssize_t length = PyUnicode_GetLength(text);
    for (Py_ssize_t i = 0; i < length; ++i) {
        const Py_UCS4 c = PyUnicode_ReadChar(text, i);
        if (c >= 0xD800 && c <= 0xDFFF) {
            // The three bytes of an encoded surrogate are each malformed.
            out += "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD";
        } else {
            // Every other code point is encoded normally; e.g. "a" followed by U+D800 gives the
            // byte for "a" and then nine bytes, three U+FFFD.
            utf8::append(out, static_cast<char32_t>(c));
        }
    }
    return out;
}

}  // namespace kalvorn::py
