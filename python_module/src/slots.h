// File: slots.h
// The slot functions that the interpreter calls on instances of the
// module's classes, written once: each runs in an entry guard, tests its
// receiver, and only then reads the record.
#pragma once

#include <cstddef>

#include "classes.h"
#include "guard.h"
#include "py_ref.h"

namespace kalvorn::py {

// Runs `read` on the receiver's record once the receiver test has passed.
template <Class C, class Record, class Read>
PyObject* read_receiver(PyObject* self, Read&& read) noexcept {
    return guard_object([&]() -> PyRef {
        if (!check_receiver(self, C)) return {};
        return read(record_of<Record>(self));
    });
}

// An attribute getter; the closure carries the slot number that `Read` is
// given (getters of one class share a function).
template <Class C, class Record, PyRef (*Read)(const Record&, std::size_t)>
PyObject* getter_slot(PyObject* self, void* closure) {
    return read_receiver<C, Record>(self, [closure](const Record& r) { return Read(r, closure_slot(closure)); });
}

// A slot of the receiver alone (repr, integer conversion).
template <Class C, class Record, PyRef (*Read)(const Record&)>
PyObject* unary_slot(PyObject* self) {
    return read_receiver<C, Record>(self, Read);
}

// A method without arguments.
template <Class C, class Record, PyRef (*Read)(const Record&)>
PyObject* noargs_method(PyObject* self, PyObject*) {
    return read_receiver<C, Record>(self, Read);
}

// == and != by `Equal` between two instances of the class; any other
// operator, and any other operand, is NotImplemented.
template <Class C, class Record, bool (*Equal)(const Record&, const Record&)>
PyObject* richcompare_slot(PyObject* self, PyObject* other, int op) {
    return read_receiver<C, Record>(self, [other, op](const Record& mine) -> PyRef {
        if ((op != Py_EQ && op != Py_NE) || !is_instance_of(other, class_type_object(C)))
            return PyRef::borrow(Py_NotImplemented);
        if (!check_filled(other)) return {};
        const bool same = Equal(mine, record_of<Record>(other));
        return PyRef::borrow((same == (op == Py_EQ)) ? Py_True : Py_False);
    });
}

}  // namespace kalvorn::py
