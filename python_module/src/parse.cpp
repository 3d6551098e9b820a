// File: parse.cpp
#include "parse.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "args.h"
#include "attachment.h"
#include "classes.h"
#include "convert.h"
#include "errors.h"
#include "guard.h"
#include "hook_adapter.h"
#include "once_cell.h"
#include "parser/parse_statement.h"
#include "records.h"
#include "text.h"

namespace kalvorn::py {

namespace {

constexpr std::array<const char*, 2> parameter_names = {"statement", "hooks"};
constexpr Parameters parse_parameters{"parse()", parameter_names, 1};

// A reported length only reserves room; the list grows past it as needed.
constexpr Py_ssize_t largest_hook_reservation = 1024;

OnceCell sequence_class;

PyRef import_sequence_class() {
    PyRef name = new_text("collections.abc");
    PyRef module = PyRef::steal(PyImport_Import(name.get()));
    if (!module) internal_failure("cannot import collections.abc");
    PyRef sequence = PyRef::steal(PyObject_GetAttrString(module.get(), "Sequence"));
    if (!sequence || !PyType_Check(sequence.get())) internal_failure("collections.abc has no class Sequence");
    return sequence;
}

std::string sequence_class_name() {
    PyObject* sequence = sequence_class.get_or_create(import_sequence_class);
    PyRef name = must(PyType_GetQualName(reinterpret_cast<PyTypeObject*>(sequence)));
    return utf8_lossy(name.get());
}

// Absent, None or an empty sequence: no hooks. False with the error set.
bool read_hooks(PyObject* hooks, std::vector<PyRef>& out) {
    if (!hooks || hooks == Py_None) return true;
    if (PyUnicode_Check(hooks)) {
        PyErr_SetString(PyExc_TypeError, "a 'str' is not accepted as the list of hooks");
        return false;
    }
    if (!PySequence_Check(hooks)) {
        raise_not_an_instance(hooks, sequence_class_name());
        return false;
    }
    const Py_ssize_t length = PyObject_Size(hooks);
    if (length < 0)
        PyErr_Clear();
    else
        out.reserve(static_cast<std::size_t>(std::min(length, largest_hook_reservation)));
    PyRef iterator = PyRef::steal(PyObject_GetIter(hooks));
    if (!iterator) return false;
    while (PyRef item = PyRef::steal(PyIter_Next(iterator.get()))) out.push_back(std::move(item));
    return !PyErr_Occurred();
}

// The bytes of `statement`, read in place; false with the error set.
bool read_statement(PyObject* statement, std::string_view& out) {
    if (PyUnicode_Check(statement)) {
        Py_ssize_t size = 0;
        if (const char* data = PyUnicode_AsUTF8AndSize(statement, &size)) {
            out = std::string_view(data, static_cast<std::size_t>(size));
            return true;
        }
        // Only lone surrogates (no UTF-8 form) make it the wrong kind of
        // argument; any other failure, such as exhausted memory, stands.
        if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) return false;
        PyErr_Clear();
    } else if (PyBytes_Check(statement)) {
        out = std::string_view(PyBytes_AS_STRING(statement), static_cast<std::size_t>(PyBytes_GET_SIZE(statement)));
        return true;
    }
    PyErr_SetString(PyExc_TypeError, "statement must be bytes or str");
    return false;
}

// Without hooks the core touches no interpreter object, so the lock is
// released for the whole call; the caller keeps the input object alive.
Expected<Statement, StatementError> run_without_hooks(std::string_view input) {
    DetachedScope detached;
    return parse_statement({}, input);
}

Expected<Statement, StatementError> run_with_hooks(std::vector<PyRef>&& hooks, std::string_view input) {
    HookSession session;
    std::vector<PythonHook> adapters;
    adapters.reserve(hooks.size());
    for (PyRef& hook : hooks) adapters.emplace_back(std::move(hook), session);
    std::vector<HookFn*> pointers;
    pointers.reserve(adapters.size());
    for (PythonHook& adapter : adapters) pointers.push_back(&adapter);
    Expected<Statement, StatementError> result = parse_statement(pointers, input);
    adapters.clear();  // the hook objects go before the result is looked at
    return result;
}

PyRef parse_body(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    std::array<PyObject*, 2> given{};
    if (!match_fastcall(parse_parameters, args, nargs, kwnames, given)) return {};

    std::vector<PyRef> hooks;
    if (!read_hooks(given[1], hooks)) {
        add_argument_note("hooks");
        return {};
    }
    // Our own reference keeps the buffer valid for as long as we read it.
    const PyRef statement = PyRef::borrow(given[0]);
    std::string_view input;
    if (!read_statement(statement.get(), input)) return {};

    Expected<Statement, StatementError> result =
        hooks.empty() ? run_without_hooks(input) : run_with_hooks(std::move(hooks), input);
    if (!result) return raise_statement_error(std::move(result).error());

    std::optional<StatementRecord> record = statement_to_python(std::move(result).value());
    if (!record) return {};
    return new_statement(std::move(*record));
}

}  // namespace

PyObject* parse_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard_object([&] { return parse_body(args, nargs, kwnames); });
}

}  // namespace kalvorn::py
