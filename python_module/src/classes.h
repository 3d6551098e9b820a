// File: classes.h
// The twelve classes of the module and their type objects, each made once
// per process at first use: built from its type description, stored (the
// first one stored wins), then completed with its class attributes.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "guard.h"
#include "py_ref.h"

namespace kalvorn::py {

// In the order in which the module adds them.
enum class Class : std::uint8_t {
    Interval,
    Account,
    Document,
    Statement,
    SectionType,
    UnexpectedSection,
    UnexpectedAttribute,
    UnrecognizedLine,
    MissingField,
    AccountParseError,
    DocumentParseError,
    HookError,
};

inline constexpr std::array<std::string_view, 12> class_names = {
    "Interval",          "Account",          "Document",         "Statement",
    "SectionType",       "UnexpectedSection", "UnexpectedAttribute", "UnrecognizedLine",
    "MissingField",      "AccountParseError", "DocumentParseError", "HookError",
};
inline constexpr std::size_t class_count = class_names.size();
static_assert(class_count == static_cast<std::size_t>(Class::HookError) + 1);

constexpr std::string_view class_name(Class c) noexcept { return class_names[static_cast<std::size_t>(c)]; }

// One class attribute, computed when the class is completed.
struct ClassAttribute {
    const char* name;
    PyRef (*compute)();  // empty with the error set on failure
};

// What the type object of one class is made from.
struct TypeDescription {
    PyType_Spec* type_slots;
    std::span<const ClassAttribute> attributes;
};

// Supplied by the source file of each class.
TypeDescription record_type_description(Class c);
TypeDescription section_type_description();
TypeDescription detail_type_description(Class c);

// The type object, borrowed and valid for the process; null with
// RuntimeError "An error occurred while initializing class <Name>" set.
PyTypeObject* class_type_object_fallible(Class c);

// The same, where failing is not expected: a failure goes to the
// unraisable hook and ends in an internal failure.
PyTypeObject* class_type_object(Class c);

// True when `object` is an instance of the class (or of a subtype).
inline bool is_instance_of(PyObject* object, PyTypeObject* type) noexcept {
    return Py_TYPE(object) == type || PyType_IsSubtype(Py_TYPE(object), type);
}

// Attribute getters of one function share it, told apart by a slot number
// carried in the getter's closure.
inline void* slot_closure(std::size_t slot) noexcept {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(slot));
}
inline std::size_t closure_slot(void* closure) noexcept {
    return static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(closure));
}

// For the other operand of a comparison that is known to be an instance of
// the class: true when it holds a record, else false with the TypeError set.
bool check_filled(PyObject* object);

// The constructor slot of the classes that Python code cannot instantiate,
// refusing with the host's usual text "cannot create '<type>' instances". A
// host that honours the instantiation-disallowed flag never calls it; one
// that does not would otherwise make an instance holding no record.
PyObject* refuse_new(PyTypeObject* type, PyObject* args, PyObject* kwargs);

// A new instance of `type` from the base object type's allocation (no
// __new__ or __init__ of the class runs), or an empty PyRef with the error.
PyRef allocate_instance(PyTypeObject* type);

// Frees an instance of one of our heap types after its record is gone.
void free_instance(PyObject* self);

// What every instance begins with. `filled` is set once the module has
// put a record in. The host's allocation zeroes an instance, so one made
// behind the module's back (a host may let object.__new__ through) reads
// as unfilled and is never read or destroyed as a record.
struct InstanceHead {
    PyObject header;
    bool filled;
};

inline bool is_filled(PyObject* self) noexcept { return reinterpret_cast<InstanceHead*>(self)->filled; }

namespace internal {
// The type object of each class once it is complete, else null: read by
// the receiver test of every slot call without a call out of line.
inline std::array<std::atomic<PyTypeObject*>, class_count> complete_types{};
// The receiver test in full.
bool check_receiver_slow(PyObject* self, Class c);
}  // namespace internal

// The receiver test of every slot: true, or false with a TypeError set:
// "'<type>' object is not an instance of '<Class>'", or, for an instance
// that the module did not fill, that it holds nothing to read. An instance
// of the class itself is told at once; a subtype's takes the full test.
inline bool check_receiver(PyObject* self, Class c) {
    PyTypeObject* type = internal::complete_types[static_cast<std::size_t>(c)].load(std::memory_order_acquire);
    if (type && Py_TYPE(self) == type && is_filled(self)) [[likely]]
        return true;
    return internal::check_receiver_slow(self, c);
}

// The layout of every instance: the head, then the record. The record
// lives in raw storage so that the layout stays standard and the casts
// between the pointer types are sound.
template <class Record>
struct RecordObject {
    InstanceHead head;
    alignas(Record) unsigned char storage[sizeof(Record)];

    Record& record() noexcept { return *std::launder(reinterpret_cast<Record*>(storage)); }
};

template <class Record>
Record& record_of(PyObject* self) noexcept {
    return reinterpret_cast<RecordObject<Record>*>(self)->record();
}

// A new instance of `type` holding `record` (moved in on success; on
// failure it is released with the argument and the error is set).
template <class Record>
PyRef alloc_instance(PyTypeObject* type, Record&& record) {
    static_assert(!std::is_reference_v<Record>, "the record is moved in");
    PyRef object = allocate_instance(type);
    if (object) {
        auto* instance = reinterpret_cast<RecordObject<Record>*>(object.get());
        new (instance->storage) Record(std::move(record));
        instance->head.filled = true;
    }
    return object;
}

template <class Record>
PyRef alloc_instance(Class c, Record&& record) {
    return alloc_instance(class_type_object(c), std::move(record));
}

// The deallocation slot of a class whose instances hold a Record; an
// unfilled instance has no record to destroy.
template <class Record>
void dealloc_record(PyObject* self) noexcept {
    guard_dealloc(self, [self] {
        if (is_filled(self)) record_of<Record>(self).~Record();
        free_instance(self);
    });
}

}  // namespace kalvorn::py
