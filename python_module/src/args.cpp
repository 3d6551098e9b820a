// File: args.cpp
#include "args.h"

#include <string>

#include "guard.h"

namespace kalvorn::py {

namespace {

// The slot of the parameter called `name`, or names.size().
std::size_t parameter_index(const Parameters& parameters, PyObject* name) noexcept {
    // A name that is not a str matches no slot, so a non-str key in a keyword dict is reported as
    // an unexpected keyword argument.
    for (std::size_t i = 0; i < parameters.names.size(); ++i)
        if (PyUnicode_Check(name) && PyUnicode_CompareWithASCIIString(name, parameters.names[i]) == 0) return i;
    return parameters.names.size();
}

// Only an excess of positionals is refused here; too few are left to check_required, because the
// missing ones may still come by keyword.
bool check_positional_count(const Parameters& parameters, std::size_t given) {
    const std::size_t total = parameters.names.size();
    if (given <= total) return true;
    const char* were = given == 1 ? "was" : "were";
    // With both of two parameters required, three given reads "takes 2 positional arguments but 3
    // were given"; with one of two required it reads "takes from 1 to 2 positional arguments but 3
    // were given".
    if (parameters.required == total) {
        PyErr_Format(PyExc_TypeError, "%s takes %zu positional argument%s but %zu %s given", parameters.function,
                     total, total == 1 ? "" : "s", given, were);
    } else {
        PyErr_Format(PyExc_TypeError, "%s takes from %zu to %zu positional arguments but %zu %s given",
                     parameters.function, parameters.required, total, given, were);
    }
    return false;
}

bool assign_keyword(const Parameters& parameters, PyObject* name, PyObject* value, std::span<PyObject*> out) {
    const std::size_t index = parameter_index(parameters, name);
    if (index == parameters.names.size()) {
        PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument '%S'", parameters.function, name);
        return false;
    }
    // A filled slot means the value already came by position or by an earlier keyword, so f(1,
    // a=2) with a first gives "got multiple values for argument 'a'".
    if (out[index]) {
        PyErr_Format(PyExc_TypeError, "%s got multiple values for argument '%s'", parameters.function,
                     parameters.names[index]);
        return false;
    }
    out[index] = value;
    return true;
}

// 'a'; 'a' and 'b'; 'a', 'b', and 'c'
bool check_required(const Parameters& parameters, std::span<PyObject*> out) {
    // Missing slots are counted first because the message states their number and the separators
    // depend on it; slots past `required` may stay null.
    std::size_t missing = 0;
    for (std::size_t i = 0; i < parameters.required; ++i)
        if (!out[i]) ++missing;
    if (missing == 0) return true;
    std::string list;
    std::size_t listed = 0;
    for (std::size_t i = 0; i < parameters.required; ++i) {
        if (out[i]) continue;
        // The separator follows from the total missing and how many are listed so far: only a pair
        // uses a plain " and ", and only the last of three or more gets ", and ".
        if (listed > 0) {
            if (missing == 2)
                list += " and ";
            else if (listed + 1 == missing)
                list += ", and ";
            else
                list += ", ";
        }
        list += '\'';
        list += parameters.names[i];
        list += '\'';
        ++listed;
    }
    PyErr_Format(PyExc_TypeError, "%s missing %zu required positional argument%s: %s", parameters.function, missing,
                 missing == 1 ? "" : "s", list.c_str());
    return false;
}

}  // namespace

bool match_fastcall(const Parameters& parameters, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    std::span<PyObject*> out) {
    // Clearing every slot first is what lets the keyword and required checks read a non-null slot
    // as given.
    for (PyObject*& slot : out) slot = nullptr;
    const auto given = static_cast<std::size_t>(nargs);
    if (!check_positional_count(parameters, given)) return false;
    // check_positional_count has bounded given by names.size(), so with one slot per parameter
    // these writes stay in range.
    for (std::size_t i = 0; i < given; ++i) out[i] = args[i];
    if (kwnames) {
        const Py_ssize_t count = PyTuple_GET_SIZE(kwnames);
        // In the fast-call convention the keyword values follow the positional ones in args, so
        // the k-th name's value is args[nargs + k].
        for (Py_ssize_t k = 0; k < count; ++k)
            if (!assign_keyword(parameters, PyTuple_GET_ITEM(kwnames, k), args[nargs + k], out)) return false;
    }
    return check_required(parameters, out);
}

bool match_tuple(const Parameters& parameters, PyObject* args, PyObject* kwargs, std::span<PyObject*> out) {
    for (PyObject*& slot : out) slot = nullptr;
    const auto given = static_cast<std::size_t>(PyTuple_GET_SIZE(args));
    if (!check_positional_count(parameters, given)) return false;
    for (std::size_t i = 0; i < given; ++i) out[i] = PyTuple_GET_ITEM(args, static_cast<Py_ssize_t>(i));
    if (kwargs) {
        Py_ssize_t position = 0;
        PyObject *name, *value;
        while (PyDict_Next(kwargs, &position, &name, &value))
            if (!assign_keyword(parameters, name, value, out)) return false;
    }
    return check_required(parameters, out);
}

void add_argument_note(const char* name) noexcept {
    // The pending error is fetched so that add_note runs with no error set, then restored with or
    // without the note.
    FetchedError error;
    if (PyRef note = PyRef::steal(PyUnicode_FromFormat("while processing '%s'", name))) {
        PyRef result = PyRef::steal(PyObject_CallMethod(error.value(), "add_note", "O", note.get()));
    }
    // A missing or failing add_note only loses the note.
    PyErr_Clear();
    error.restore();
}

}  // namespace kalvorn::py
