// File: section_type.cpp
#include "section_type.h"

#include <array>
#include <cstdint>

#include "args.h"
#include "classes.h"
#include "guard.h"
#include "once_cell.h"

namespace kalvorn::py {

namespace {

using Variant = std::uint8_t;  // 0 Document, 1 Account, as in the core

std::array<OnceCell, 2> members;

PyObject* section_type_repr(PyObject* self) {
    return guard_object([&]() -> PyRef {
        if (!check_receiver(self, Class::SectionType)) return {};
        return new_text(record_of<Variant>(self) == 0 ? "SectionType.Document" : "SectionType.Account");
    });
}

PyObject* section_type_int(PyObject* self) {
    return guard_object([&]() -> PyRef {
        if (!check_receiver(self, Class::SectionType)) return {};
        return must(PyLong_FromLong(record_of<Variant>(self)));
    });
}

// Members equal only members: an integer is NotImplemented, so the host
// falls back to identity.
PyObject* section_type_richcompare(PyObject* self, PyObject* other, int op) {
    return guard_object([&]() -> PyRef {
        if (!check_receiver(self, Class::SectionType)) return {};
        if ((op != Py_EQ && op != Py_NE) || !is_instance_of(other, class_type_object(Class::SectionType)))
            return PyRef::borrow(Py_NotImplemented);
        if (!check_filled(other)) return {};
        const bool same = record_of<Variant>(self) == record_of<Variant>(other);
        return PyRef::borrow((same == (op == Py_EQ)) ? Py_True : Py_False);
    });
}

PyRef document_member() { return section_type_member(SectionType::Document); }
PyRef account_member() { return section_type_member(SectionType::Account); }

constexpr ClassAttribute section_type_attributes[] = {
    {"Document", document_member},
    {"Account", account_member},
};

PyType_Slot section_type_slots[] = {
    {Py_tp_base, &PyBaseObject_Type},
    {Py_tp_doc, const_cast<char*>("Тип секции выписки для использования в hooks.")},
    {Py_tp_new, reinterpret_cast<void*>(refuse_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_record<Variant>)},
    {Py_tp_repr, reinterpret_cast<void*>(section_type_repr)},
    {Py_nb_int, reinterpret_cast<void*>(section_type_int)},
    {Py_tp_richcompare, reinterpret_cast<void*>(section_type_richcompare)},
    {0, nullptr},
};

PyType_Spec section_type_type = {
    "kalvorn_py.SectionType", sizeof(RecordObject<Variant>), 0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, section_type_slots,
};

}  // namespace

TypeDescription section_type_description() { return {&section_type_type, section_type_attributes}; }

PyRef section_type_member(SectionType variant) {
    if (!class_type_object_fallible(Class::SectionType)) return {};
    OnceCell& cell = members[static_cast<std::size_t>(variant)];
    PyObject* member = cell.peek();
    if (!member) {
        member = cell.get_or_create(
            [variant] { return alloc_instance(Class::SectionType, static_cast<Variant>(variant)); });
        if (!member) return {};
    }
    return PyRef::borrow(member);
}

}  // namespace kalvorn::py
