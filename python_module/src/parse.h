// File: parse.h
// parse(statement, hooks=None): the one road from Python into the core.
#pragma once

#include "py_ref.h"

namespace kalvorn::py {

// The fast-call entry of the function object (METH_FASTCALL | METH_KEYWORDS).
PyObject* parse_entry(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

}  // namespace kalvorn::py
