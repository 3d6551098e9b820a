// File: module.cpp
// The module definition for multi-phase initialisation and its one
// execution step, which adds the module's eighteen objects in a fixed order
// and lists their names in __all__.
#include <string_view>

#include "classes.h"
#include "errors.h"
#include "guard.h"
#include "parse.h"
#include "text.h"

namespace kalvorn::py {

namespace {

// The first three lines are the host's text-signature block.
constexpr const char parse_doc[] =
    "parse(statement, hooks=None)\n"
    "--\n"
    "\n"
    "Парсит выписку 1CClientBankExchange из байтов или строки.\n"
    "\n"
    "# Аргументы\n"
    "\n"
    "* `statement` - Сырые байты или строка файла выписки (поддерживает кодировки CP1251 и UTF-8)\n"
    "* `hooks` - Опциональный список callable для модификации секций во время парсинга.\n"
    "  Сигнатура hook: `(section_type: SectionType, attrs: dict, header: dict) -> None`\n"
    "  - `section_type`: тип секции (`SectionType.Document` или `SectionType.Account`)\n"
    "  - attrs: словарь атрибутов секции (можно модифицировать)\n"
    "  - header: словарь заголовка выписки (только для чтения)\n"
    "\n"
    "# Возвращает\n"
    "\n"
    "Объект Statement с атрибутами:\n"
    "- encoding: \"cp1251\" или \"utf-8\"\n"
    "- header: словарь пар ключ-значение заголовка\n"
    "- accounts: словарь номер счёта -> объект Account\n"
    "- documents: список объектов Document\n"
    "- warnings: список кортежей (lineno, message)\n"
    "\n"
    "# Ошибки\n"
    "\n"
    "* `NotStatementError` - Если входные данные не являются выпиской 1C\n"
    "* `EmptyInputError` - Если входные данные пусты\n"
    "* `UnfinishedError` - Если выписка не завершена корректно\n"
    "* `SyntaxError` - Если в выписке синтаксическая ошибка (включая ошибки hooks)\n"
    "* `ParseError` - Для прочих ошибок парсинга";
// sizeof counts bytes and includes the closing NUL, hence the minus one. The Cyrillic text takes
// two bytes per letter, so any edit to the docstring must update this byte count or the build
// stops.
static_assert(sizeof parse_doc - 1 == 1647, "the docstring is 1,647 bytes of UTF-8");

// parse_entry has the fast-call signature. The double cast passes through a plain function-pointer
// type so it can sit in the PyCFunction field, and the METH_FASTCALL | METH_KEYWORDS flags tell
// the interpreter which signature to call it with.
PyMethodDef parse_method = {
    "parse",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(parse_entry)),
    METH_FASTCALL | METH_KEYWORDS,
    parse_doc,
};

// PyUnicode_InternInPlace may swap the pointer for an already interned equal str, which is why the
// address of `name` is passed. The reference is taken out of the PyRef and never given back.
PyObject* interned(const char* text) {
    PyObject* name = must(PyUnicode_FromString(text)).release();  // kept for the process
    PyUnicode_InternInPlace(&name);
    return name;
}

// The function-local static is made on the first call and shared by all later ones; C++ runs that
// initialisation once even when threads race.
PyObject* all_name() {
    static PyObject* const name = interned("__all__");
    return name;
}

// The same once-only interned str as all_name, here for "__name__".
PyObject* name_name() {
    static PyObject* const name = interned("__name__");
    return name;
}

// Appends `name` to the module's __all__ (made when missing), then sets the
// attribute.
int module_add(PyObject* module, PyObject* name, PyObject* object) {
    // Only AttributeError means "no __all__ yet"; any other failure while reading it is passed on
    // as it is.
    PyRef all = PyRef::steal(PyObject_GetAttr(module, all_name()));
    if (!all) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return -1;
        PyErr_Clear();
        all = must(PyList_New(0));
        if (PyObject_SetAttr(module, all_name(), all.get()) < 0) return -1;
    } else if (!PyList_Check(all.get())) {
        raise_not_an_instance(all.get(), "list");
        return -1;
    }
    if (PyList_Append(all.get(), name) < 0) internal_failure("could not append __name__ to __all__");
    // The name goes into __all__ before the attribute is set, so __all__ lists names in the order
    // module_add is called.
    return PyObject_SetAttr(module, name, object);
}

int module_add_named(PyObject* module, std::string_view name, PyObject* object) {
    // The temporary str lives until the end of this full expression. The list append and the
    // attribute store each take their own reference, so the temporary can go afterwards.
    return module_add(module, new_text(name).get(), object);
}

int module_add_function(PyObject* module, PyObject* function) {
    // The function's own __name__ (from parse_method, so "parse") is used as the exported name.
    PyRef name = PyRef::steal(PyObject_GetAttr(function, name_name()));
    if (!name) return -1;
    if (!PyUnicode_Check(name.get())) {
        raise_not_an_instance(name.get(), "str");
        return -1;
    }
    return module_add(module, name.get(), function);
}

// A new function object for parse, bound to the module.
PyRef make_parse_function(PyObject* module) {
    // PyModule_GetDict returns a borrowed dict.
    PyObject* dict = PyModule_GetDict(module);
    if (!dict) {
        if (PyErr_Occurred()) PyErr_WriteUnraisable(nullptr);
        internal_failure("PyObject pointer is null");
    }
    // Any failure to find __name__ in the dict, KeyError included, is turned into
    // AttributeError("__name__").
    PyRef module_name = PyRef::steal(PyObject_GetItem(dict, name_name()));
    if (!module_name) {
        PyErr_Clear();
        PyErr_SetString(PyExc_AttributeError, "__name__");
        return {};
    }
    if (!PyUnicode_Check(module_name.get())) {
        raise_not_an_instance(module_name.get(), "str");
        return {};
    }
    // The module becomes `self`, so parse_entry receives it as its first argument. The module's
    // name becomes the function's __module__, and no defining class is given.
    return PyRef::steal(PyCMethod_New(&parse_method, module, module_name.get(), nullptr));
}

// Twelve classes, then parse, then five exceptions: eighteen objects in all. This order is also
// the order of __all__.
constexpr Class module_classes[] = {
    Class::Interval,          Class::Account,           Class::Document,           Class::Statement,
    Class::SectionType,       Class::UnexpectedSection, Class::UnexpectedAttribute, Class::UnrecognizedLine,
    Class::MissingField,      Class::AccountParseError, Class::DocumentParseError, Class::HookError,
};

constexpr ExceptionKind module_exceptions[] = {
    ExceptionKind::ParseError,      ExceptionKind::NotStatementError, ExceptionKind::EmptyInputError,
    ExceptionKind::UnfinishedError, ExceptionKind::SyntaxError,
};

// Runs once per created module as the Py_mod_exec slot. It answers 0, or -1 with an error set; a
// failure part way leaves the objects added so far in place.
int module_exec(PyObject* module) {
    return guard_status([&] {
        // A null module with no error pending still has to return -1 with some error set, so a
        // SystemError is made up.
        if (!module) {
            if (!PyErr_Occurred())
                PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
            return -1;
        }
        if (!PyModule_Check(module)) {
            raise_not_an_instance(module, "module");
            return -1;
        }
        for (Class c : module_classes) {
            PyTypeObject* type = class_type_object_fallible(c);
            if (!type) return -1;
            if (module_add_named(module, class_name(c), reinterpret_cast<PyObject*>(type)) < 0) return -1;
        }
        PyRef parse = make_parse_function(module);
        if (!parse) return -1;
        if (module_add_function(module, parse.get()) < 0) return -1;
        for (ExceptionKind kind : module_exceptions) {
            // The exception type is passed to module_add_named borrowed; its name is looked up in
            // exception_names by the kind's enum value.
            PyObject* type = exception_type(kind);
            if (module_add_named(module, exception_names[static_cast<std::size_t>(kind)], type) < 0) return -1;
        }
        return 0;
    });
}

// The slot list ends with the {0, nullptr} entry.
PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(module_exec)},
    {0, nullptr},
};

// m_size 0 means no per-module state. m_methods is null because parse is added by module_exec as a
// bound function, not through a method table.
PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT,
    "kalvorn_py",
    "",
    0,
    nullptr,
    module_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

}  // namespace kalvorn::py

// PyModuleDef_Init hands the definition back for multi-phase initialisation, so the interpreter
// creates the module and then runs module_slots on it.
PyMODINIT_FUNC PyInit_kalvorn_py() { return PyModuleDef_Init(&kalvorn::py::module_definition); }
