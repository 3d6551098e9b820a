// File: details.cpp
#include "details.h"

#include <climits>
#include <cstdint>
#include <cstddef>
#include <span>
#include <string>
#include <utility>

#include "args.h"
#include "guard.h"
#include "parser/unicode.h"
#include "slots.h"
#include "text.h"

namespace kalvorn::py {

namespace {

// One row per detail class. `parameters` names lineno first and then the text fields in order,
// with nullptr in the third slot when `parameter_count` is 2. Every template below reads its
// class's constants from the row at its own index K.
struct DetailClassInfo {
    Class id;
    const char* type_name;  // the host's full name, "kalvorn_py.<Name>"
    const char* function;   // as argument errors name it
    const char* doc;        // the text-signature block, nothing after it
    std::array<const char*, 3> parameters;  // lineno, then the text fields
    std::size_t parameter_count;
};

// Indexed by position after Class::UnexpectedSection.
constexpr std::size_t detail_count = 7;
// Rows must stand in the order of the Class values starting at UnexpectedSection. The check below
// enforces this, so row K, type spec K and attribute list K all describe the same class.
constexpr std::array<DetailClassInfo, detail_count> detail_classes = {{
    {Class::UnexpectedSection, "kalvorn_py.UnexpectedSection", "UnexpectedSection.__new__()",
     "UnexpectedSection(lineno, found, context)\n--\n\n", {"lineno", "found", "context"}, 3},
    {Class::UnexpectedAttribute, "kalvorn_py.UnexpectedAttribute", "UnexpectedAttribute.__new__()",
     "UnexpectedAttribute(lineno, key, value)\n--\n\n", {"lineno", "key", "value"}, 3},
    {Class::UnrecognizedLine, "kalvorn_py.UnrecognizedLine", "UnrecognizedLine.__new__()",
     "UnrecognizedLine(lineno, line)\n--\n\n", {"lineno", "line", nullptr}, 2},
    {Class::MissingField, "kalvorn_py.MissingField", "MissingField.__new__()",
     "MissingField(lineno, field, context)\n--\n\n", {"lineno", "field", "context"}, 3},
    {Class::AccountParseError, "kalvorn_py.AccountParseError", "AccountParseError.__new__()",
     "AccountParseError(lineno, message)\n--\n\n", {"lineno", "message", nullptr}, 2},
    {Class::DocumentParseError, "kalvorn_py.DocumentParseError", "DocumentParseError.__new__()",
     "DocumentParseError(lineno, message)\n--\n\n", {"lineno", "message", nullptr}, 2},
    {Class::HookError, "kalvorn_py.HookError", "HookError.__new__()", "HookError(lineno, message)\n--\n\n",
     {"lineno", "message", nullptr}, 2},
}};

// Adding a row's position to this value gives that row's Class value. detail_position subtracts it
// to go the other way.
constexpr std::size_t first_detail = static_cast<std::size_t>(Class::UnexpectedSection);

// Compile-time check that row i carries the class first_detail + i. For example, row 2 must be
// UnrecognizedLine. A reordered row or enum value fails the build instead of pairing a class with
// another class's names.
constexpr bool table_matches_classes() {
    for (std::size_t i = 0; i < detail_classes.size(); ++i)
        if (static_cast<std::size_t>(detail_classes[i].id) != first_detail + i) return false;
    return true;
}
static_assert(table_matches_classes());

// Row K as a constant reference, so the templates can pass its `id` as a template argument and
// loop to its `parameter_count`.
template <std::size_t K>
constexpr const DetailClassInfo& info = detail_classes[K];

// ---- attributes --------------------------------------------------------------

PyRef detail_lineno(const DetailRecord& r, std::size_t) { return must(PyLong_FromUnsignedLong(r.lineno)); }

// `slot` is the closure that the getset entry for field i carries, namely i - 1. So 0 reads the
// first text and 1 reads the second.
PyRef detail_text(const DetailRecord& r, std::size_t slot) { return new_text(r.texts[slot]); }

// ---- construction ------------------------------------------------------------

// lineno as an unsigned 32-bit number: an int is read as it is, anything
// else through __index__ first.
bool convert_lineno(PyObject* object, std::uint32_t& out) {
    // Holds the __index__ result alive while `object` points at it.
    PyRef index;
    if (!PyLong_Check(object)) {
        index = PyRef::steal(PyNumber_Index(object));
        if (!index) return false;
        object = index.get();
    }
    // -1 is also what PyLong_AsUnsignedLongLong returns on failure, such as OverflowError for a
    // negative int. Only a set error tells the two apart.
    const unsigned long long value = PyLong_AsUnsignedLongLong(object);
    if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return false;
    // 4294967295 passes, while 4294967296 raises OverflowError here.
    if (value > UINT32_MAX) {
        PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
        return false;
    }
    out = static_cast<std::uint32_t>(value);
    return true;
}

// Matches positional and keyword arguments to the row's names, converts lineno, and then converts
// each text into texts[i - 1]. When a conversion fails, the note names the failing parameter.
// Example: UnrecognizedLine(5, "x") yields lineno 5 and texts {"x", ""}.
template <std::size_t K>
PyObject* detail_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return guard_object([&]() -> PyRef {
        constexpr const DetailClassInfo& c = info<K>;
        // Sized for the largest class; only the first `parameter_count` slots are filled and read.
        std::array<PyObject*, 3> given{};
        const Parameters parameters{c.function, std::span(c.parameters.data(), c.parameter_count),
                                    c.parameter_count};
        if (!match_tuple(parameters, args, kwargs, std::span(given.data(), c.parameter_count))) return {};

        DetailRecord record;
        if (!convert_lineno(given[0], record.lineno)) {
            add_argument_note(c.parameters[0]);
            return {};
        }
        for (std::size_t i = 1; i < c.parameter_count; ++i) {
            if (!extract_text(given[i], record.texts[i - 1])) {
                add_argument_note(c.parameters[i]);
                return {};
            }
        }
        return alloc_instance(type, std::move(record));
    });
}

// Builds the class name, then "(lineno=N", then ", name=" and the debug-quoted text for each text
// field, then ")". For example, MissingField prints lineno, field and context in that order.
template <std::size_t K>
PyRef detail_repr(const DetailRecord& r) {
    constexpr const DetailClassInfo& c = info<K>;
    std::string out(class_name(c.id));
    out += "(lineno=";
    out += std::to_string(r.lineno);
    for (std::size_t i = 1; i < c.parameter_count; ++i) {
        out += ", ";
        out += c.parameters[i];
        out += '=';
        append_debug_quoted(out, r.texts[i - 1]);
    }
    out += ')';
    return new_text(out);
}

// The arguments of __new__ that make an equal instance: what copy and
// pickle use to restore one.
template <std::size_t K>
PyRef detail_getnewargs(const DetailRecord& r) {
    constexpr const DetailClassInfo& c = info<K>;
    // Every slot is filled before the tuple is returned. PyTuple_SET_ITEM takes over the reference
    // that release() hands it.
    PyRef args = must(PyTuple_New(static_cast<Py_ssize_t>(c.parameter_count)));
    PyTuple_SET_ITEM(args.get(), 0, must(PyLong_FromUnsignedLong(r.lineno)).release());
    for (std::size_t i = 1; i < c.parameter_count; ++i)
        PyTuple_SET_ITEM(args.get(), static_cast<Py_ssize_t>(i), new_text(r.texts[i - 1]).release());
    return args;
}

// ---- type descriptions -------------------------------------------------------

template <std::size_t K>
struct DetailType {
    static constexpr const DetailClassInfo& c = info<K>;

    // Four entries hold at most three fields plus the zeroed terminator. No setter is given, so
    // the fields are read-only. Entry i passes closure i - 1 so that detail_text finds the
    // matching text.
    static inline std::array<PyGetSetDef, 4> getset = [] {
        std::array<PyGetSetDef, 4> defs{};
        defs[0] = {c.parameters[0], getter_slot<c.id, DetailRecord, detail_lineno>, nullptr, nullptr, nullptr};
        for (std::size_t i = 1; i < c.parameter_count; ++i)
            defs[i] = {c.parameters[i], getter_slot<c.id, DetailRecord, detail_text>, nullptr, nullptr,
                       slot_closure(i - 1)};
        return defs;
    }();

    // __getnewargs__ lets copy and pickle rebuild an instance through detail_new with equal
    // arguments.
    static inline PyMethodDef methods[] = {
        {"__getnewargs__", noargs_method<c.id, DetailRecord, detail_getnewargs<K>>, METH_NOARGS,
         "__getnewargs__($self)\n--\n\n"},
        {nullptr, nullptr, 0, nullptr},
    };

    // The class derives from object directly, so these are ordinary classes, not exceptions.
    // Creation, repr and deallocation all go through the record-typed slot helpers.
    static inline PyType_Slot slots[] = {
        {Py_tp_base, &PyBaseObject_Type},
        {Py_tp_doc, const_cast<char*>(c.doc)},
        {Py_tp_new, reinterpret_cast<void*>(detail_new<K>)},
        {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_record<DetailRecord>)},
        {Py_tp_repr, reinterpret_cast<void*>(unary_slot<c.id, DetailRecord, detail_repr<K>>)},
        {Py_tp_getset, getset.data()},
        {Py_tp_methods, methods},
        {0, nullptr},
    };

    // The flags omit Py_TPFLAGS_BASETYPE, so Python code cannot subclass these types. The instance
    // size is that of the record-holding object.
    static inline PyType_Spec type = {c.type_name, sizeof(RecordObject<DetailRecord>), 0, Py_TPFLAGS_DEFAULT, slots};
};

// Expands to one spec pointer per K, in row order.
template <std::size_t... K>
constexpr std::array<PyType_Spec*, sizeof...(K)> detail_types(std::index_sequence<K...>) {
    return {&DetailType<K>::type...};
}

// Indexed by detail_position, like detail_attribute_table.
const std::array<PyType_Spec*, detail_count> detail_type_table = detail_types(std::make_index_sequence<detail_count>());

// Maps a Class to its row, for example HookError to 6. Any class outside the detail range is an
// internal failure, not an index past the table.
std::size_t detail_position(Class c) {
    const auto i = static_cast<std::size_t>(c);
    if (i < first_detail || i >= first_detail + detail_classes.size()) internal_failure("not a detail class");
    return i - first_detail;
}

// A class's documentation is its signature block. CPython shows the block
// as __text_signature__ and reads __doc__ as None, which is set again to "".
// A host that shows no __text_signature__ from it (PyPy) gets the block
// itself as __doc__, where the signature is seen (and PyPy then reads the
// text signature from it).
template <std::size_t K>
PyRef detail_doc() {
    // The type object comes from the class's registered type rather than the spec.
    auto* type = reinterpret_cast<PyObject*>(class_type_object(info<K>.id));
    PyRef signature = PyRef::steal(PyObject_GetAttrString(type, "__text_signature__"));
    if (!signature) {
        // Only a missing attribute is tolerated. Any other error leaves the result empty with that
        // error still set.
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return {};
        PyErr_Clear();
    }
    return new_text(signature && signature.get() != Py_None ? "" : info<K>.doc);
}

// A single attribute per class, __doc__, set after the type is made.
template <std::size_t K>
constexpr ClassAttribute detail_attributes[] = {{"__doc__", detail_doc<K>}};

// One span per K, pointing at that class's attribute array.
template <std::size_t... K>
constexpr std::array<std::span<const ClassAttribute>, sizeof...(K)> detail_attribute_lists(std::index_sequence<K...>) {
    return {std::span<const ClassAttribute>(detail_attributes<K>)...};
}

constexpr std::array<std::span<const ClassAttribute>, detail_count> detail_attribute_table =
    detail_attribute_lists(std::make_index_sequence<detail_count>());

}  // namespace

// Pairs the spec and the attribute list of one class by the same position.
TypeDescription detail_type_description(Class c) {
    const std::size_t position = detail_position(c);
    return {detail_type_table[position], detail_attribute_table[position]};
}

PyRef new_detail_object(Class c, DetailRecord&& record) {
    // Called only for its range check; the position it returns is not used.
    detail_position(c);
    return alloc_instance(c, std::move(record));
}

}  // namespace kalvorn::py
