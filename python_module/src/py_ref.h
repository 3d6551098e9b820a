// File: py_ref.h
// The one owning handle for interpreter objects. Its release touches the
// reference count only on an attached thread (attachment.h).
//
// Raw `PyObject*` always means borrowed. A PyRef owns exactly one reference.
// Calls that take over a reference, so that the handle must give it up with
// release() first: PyTuple_SetItem, PyTuple_SET_ITEM, PyList_SET_ITEM,
// PyException_SetCause, PyErr_Restore, and returning a result to the
// interpreter. Everything else (PyDict_SetItem, PyList_Append,
// PyObject_SetAttr, PyErr_SetObject) only borrows.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <utility>

#include "attachment.h"

namespace kalvorn::py {

class [[nodiscard]] PyRef {
public:
    PyRef() noexcept = default;

    // Takes over a new reference (which may be null: an empty handle).
    static PyRef steal(PyObject* object) noexcept { return PyRef(object); }
    // Takes a new reference to a borrowed object.
    static PyRef borrow(PyObject* object) noexcept {
        Py_XINCREF(object);
        return PyRef(object);
    }

    PyRef(PyRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    PyRef& operator=(PyRef&& other) noexcept {
        if (this != &other) PyRef old(std::exchange(object_, std::exchange(other.object_, nullptr)));
        return *this;
    }
    PyRef(const PyRef&) = delete;
    PyRef& operator=(const PyRef&) = delete;
    ~PyRef() {
        if (object_) release_reference(object_);
    }

    PyObject* get() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

    // Gives the reference up to a call that takes it over.
    [[nodiscard]] PyObject* release() noexcept { return std::exchange(object_, nullptr); }

    // A second owning handle to the same object.
    PyRef clone() const noexcept { return borrow(object_); }

private:
    explicit PyRef(PyObject* object) noexcept : object_(object) {}
    PyObject* object_ = nullptr;
};

}  // namespace kalvorn::py
