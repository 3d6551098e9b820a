// File: classes.cpp
#include "classes.h"

#include <atomic>
#include <string>
#include <vector>

#include "creating_threads.h"
#include "guard.h"
#include "text.h"

namespace kalvorn::py {

namespace {

struct ClassCell {
    std::atomic<PyTypeObject*> type{nullptr};
    std::atomic<bool> complete{false};
    // Threads now computing the class attributes. Such a thread gets the
    // type object at once when it needs it meanwhile (a SectionType member
    // is made from the SectionType type object).
    CreatingThreads initialising;
};

std::array<ClassCell, class_count> cells;

TypeDescription description_of(Class c) {
    switch (c) {
        case Class::Interval:
        case Class::Account:
        case Class::Document:
        case Class::Statement:
            return record_type_description(c);
        case Class::SectionType:
            return section_type_description();
        case Class::UnexpectedSection:
        case Class::UnexpectedAttribute:
        case Class::UnrecognizedLine:
        case Class::MissingField:
        case Class::AccountParseError:
        case Class::DocumentParseError:
        case Class::HookError:
            return detail_type_description(c);
    }
    internal_failure("unknown class");
}

// Replaces the pending error with RuntimeError(message) caused by it.
void raise_caused(const std::string& message) {
    FetchedError cause;
    PyRef text = must(PyUnicode_FromStringAndSize(message.data(), static_cast<Py_ssize_t>(message.size())));
    PyRef error = PyRef::steal(PyObject_CallOneArg(PyExc_RuntimeError, text.get()));
    if (!error) return;  // the call's own error stands
    PyException_SetCause(error.get(), cause.value() ? PyRef::borrow(cause.value()).release() : nullptr);
    PyErr_SetObject(PyExc_RuntimeError, error.get());
}

// Computes the class attributes, then sets them; false with the error set.
bool complete_class(Class c, PyTypeObject* type, ClassCell& cell, std::span<const ClassAttribute> attributes) {
    const std::string name(class_name(c));
    std::vector<PyRef> values;
    values.reserve(attributes.size());
    for (const ClassAttribute& attribute : attributes) {
        PyRef value = attribute.compute();
        if (!value) {
            raise_caused("An error occurred while initializing `" + name + "." + attribute.name + "`");
            return false;
        }
        values.push_back(std::move(value));
    }
    // Another thread may have completed the class while the attributes were
    // computed (making a member can give up the interpreter lock).
    if (cell.complete.load(std::memory_order_acquire)) return true;
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        if (PyObject_SetAttrString(reinterpret_cast<PyObject*>(type), attributes[i].name, values[i].get()) < 0) {
            raise_caused("An error occurred while initializing `" + name + ".__dict__`");
            return false;
        }
    }
    PyType_Modified(type);
    return true;
}

void mark_complete(Class c, ClassCell& cell, PyTypeObject* type) noexcept {
    internal::complete_types[static_cast<std::size_t>(c)].store(type, std::memory_order_release);
    cell.complete.store(true, std::memory_order_release);
}

PyTypeObject* make_type_object(Class c) {
    ClassCell& cell = cells[static_cast<std::size_t>(c)];
    const TypeDescription description = description_of(c);

    PyTypeObject* type = cell.type.load(std::memory_order_acquire);
    if (!type) {
        PyRef made = PyRef::steal(PyType_FromSpec(description.type_slots));
        if (!made) return nullptr;
        PyTypeObject* expected = nullptr;
        auto* candidate = reinterpret_cast<PyTypeObject*>(made.get());
        if (cell.type.compare_exchange_strong(expected, candidate, std::memory_order_acq_rel)) {
            type = reinterpret_cast<PyTypeObject*>(made.release());  // kept for the process
        } else {
            type = expected;  // the other thread's stands; ours is released
        }
    }
    if (description.attributes.empty()) {
        mark_complete(c, cell, type);
        return type;
    }

    // Back here from within its own completion: the type object as it is.
    if (cell.initialising.has_current()) return type;
    CreatingThreads::Entry entry(cell.initialising);
    if (!complete_class(c, type, cell, description.attributes)) return nullptr;
    cell.initialising.clear();
    mark_complete(c, cell, type);
    return type;
}

}  // namespace

PyTypeObject* class_type_object_fallible(Class c) {
    ClassCell& cell = cells[static_cast<std::size_t>(c)];
    if (cell.complete.load(std::memory_order_acquire)) [[likely]]
        return cell.type.load(std::memory_order_relaxed);
    if (PyTypeObject* type = make_type_object(c)) return type;
    raise_caused("An error occurred while initializing class " + std::string(class_name(c)));
    return nullptr;
}

PyTypeObject* class_type_object(Class c) {
    if (PyTypeObject* type = class_type_object_fallible(c)) [[likely]]
        return type;
    PyErr_WriteUnraisable(nullptr);
    internal_failure("failed to create type object for `" + std::string(class_name(c)) + "`");
}

bool check_filled(PyObject* object) {
    if (is_filled(object)) [[likely]]
        return true;
    std::string text = "'";
    text += type_name_of(object);
    text += "' object was not made by kalvorn_py and holds nothing";
    PyErr_SetObject(PyExc_TypeError, new_text(text).get());
    return false;
}

bool internal::check_receiver_slow(PyObject* self, Class c) {
    if (!is_instance_of(self, class_type_object(c))) [[unlikely]] {
        raise_not_an_instance(self, class_name(c));
        return false;
    }
    return check_filled(self);
}

PyObject* refuse_new(PyTypeObject* type, PyObject*, PyObject*) {
    return guard_object([type]() -> PyRef {
        PyErr_Format(PyExc_TypeError, "cannot create '%s' instances", type->tp_name);
        return {};
    });
}

PyRef allocate_instance(PyTypeObject* type) {
    static PyObject* const empty_args = must(PyTuple_New(0)).release();  // kept for the process
    newfunc base_new = PyBaseObject_Type.tp_new;
    if (!base_new) {
        PyErr_SetString(PyExc_TypeError, "base type without tp_new");
        return {};
    }
    return PyRef::steal(base_new(type, empty_args, nullptr));
}

void free_instance(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    freefunc free = type->tp_free;
    if (!free) internal_failure("PyBaseObject_Type should have tp_free");
    free(self);
    // Instances of heap types hold a reference to their type.
    release_reference(reinterpret_cast<PyObject*>(type));
}

}  // namespace kalvorn::py
