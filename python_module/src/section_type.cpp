// File: section_type.cpp
#include "section_type.h"

#include <array>
#include <cstdint>

#include "classes.h"
#include "guard.h"
#include "once_cell.h"
#include "slots.h"
#include "text.h"

namespace kalvorn::py {

namespace {

using Variant = std::uint8_t;  // 0 Document, 1 Account, as in the core

// One cell per variant, indexed by the variant's value (0 Document, 1 Account); each cell holds
// its member from first creation on, and every later call shares it.
std::array<OnceCell, 2> members;

PyRef section_type_repr(const Variant& v) {
    return new_text(v == 0 ? "SectionType.Document" : "SectionType.Account");
}

// The integer of a member is its variant number, so int(SectionType.Account) is 1.
PyRef section_type_int(const Variant& v) { return must(PyLong_FromLong(v)); }

// Members equal only members: an integer is NotImplemented, so the host
// falls back to identity.
bool same_variant(const Variant& a, const Variant& b) { return a == b; }

PyRef document_member() { return section_type_member(SectionType::Document); }
PyRef account_member() { return section_type_member(SectionType::Account); }

// Each class attribute goes through section_type_member, so SectionType.Document yields the same
// object on every access.
constexpr ClassAttribute section_type_attributes[] = {
    {"Document", document_member},
    {"Account", account_member},
};

// With refuse_new as the constructor and instantiation disallowed in the spec, the only instances
// are the two made by section_type_member.
PyType_Slot section_type_slots[] = {
    {Py_tp_base, &PyBaseObject_Type},
    {Py_tp_doc, const_cast<char*>("Тип секции выписки для использования в hooks.")},
    {Py_tp_new, reinterpret_cast<void*>(refuse_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_record<Variant>)},
    {Py_tp_repr, reinterpret_cast<void*>(unary_slot<Class::SectionType, Variant, section_type_repr>)},
    {Py_nb_int, reinterpret_cast<void*>(unary_slot<Class::SectionType, Variant, section_type_int>)},
    {Py_tp_richcompare, reinterpret_cast<void*>(richcompare_slot<Class::SectionType, Variant, same_variant>)},
    {0, nullptr},
};

PyType_Spec section_type_type = {
    "kalvorn_py.SectionType", sizeof(RecordObject<Variant>), 0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, section_type_slots,
};

}  // namespace

TypeDescription section_type_description() { return {&section_type_type, section_type_attributes}; }

PyRef section_type_member(SectionType variant) {
    // The class object must exist before a member can be allocated; if making it fails, its error
    // stays set and nothing is cached.
    if (!class_type_object_fallible(Class::SectionType)) return {};
    OnceCell& cell = members[static_cast<std::size_t>(variant)];
    // Once the member exists, peek returns it directly; get_or_create runs the allocation only
    // while the cell is still empty.
    PyObject* member = cell.peek();
    if (!member) {
        member = cell.get_or_create(
            [variant] { return alloc_instance(Class::SectionType, static_cast<Variant>(variant)); });
        if (!member) return {};
    }
    // The cell keeps its own reference for the life of the process, and the caller gets a separate
    // reference to the same object.
    return PyRef::borrow(member);
}

}  // namespace kalvorn::py
