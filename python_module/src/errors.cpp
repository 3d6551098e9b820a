// File: errors.cpp
#include "errors.h"

#include <string>

#include "guard.h"
#include "once_cell.h"
#include "text.h"

namespace kalvorn::py {

namespace {

std::array<OnceCell, exception_names.size()> exception_cells;

std::string repr_text(PyObject* object) {
    if (!object) return "None";
    PyRef repr = PyRef::steal(PyObject_Repr(object));
    if (!repr) {
        PyErr_Clear();
        return "<repr failed>";
    }
    return utf8_lossy(repr.get());
}

// The pending error in a few words, for the failure report.
std::string describe_pending_error() {
    FetchedError error;
    std::string text = "type: " + repr_text(error.type());
    text += ", value: " + repr_text(error.value());
    text += ", traceback: " + repr_text(error.traceback());
    return text;
}

PyRef create_exception_type(ExceptionKind kind) {
    const std::string name = "kalvorn_py." + std::string(exception_names[static_cast<std::size_t>(kind)]);
    PyObject* base = kind == ExceptionKind::ParseError ? PyExc_Exception : exception_type(ExceptionKind::ParseError);
    PyRef type = PyRef::steal(PyErr_NewExceptionWithDoc(name.c_str(), nullptr, base, nullptr));
    if (!type) internal_failure("Failed to initialize new exception type.: " + describe_pending_error());
    return type;
}

}  // namespace

PyObject* exception_type(ExceptionKind kind) {
    OnceCell& cell = exception_cells[static_cast<std::size_t>(kind)];
    if (PyObject* type = cell.peek()) [[likely]]
        return type;
    return cell.get_or_create([kind] { return create_exception_type(kind); });
}

void PendingError::normalize() {
    if (value_) return;
    PyRef type = PyRef::borrow(exception_type(kind_));
    const std::string_view text =
        std::visit([](const auto& message) { return std::string_view(message); }, message_);
    PyRef message = must(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
    message_ = std::string_view();  // an owned text is not needed any more
    if (PyExceptionClass_Check(type.get()))
        PyErr_SetObject(type.get(), message.get());
    else
        PyErr_SetString(PyExc_TypeError, "exceptions must derive from BaseException");
    FetchedError error;
    type_ = PyRef::borrow(error.type());
    value_ = PyRef::borrow(error.value());
    traceback_ = PyRef::borrow(error.traceback());
}

PyObject* PendingError::instance() {
    normalize();
    return value_.get();
}

void PendingError::raise() && {
    normalize();
    PyErr_Restore(type_.release(), value_.release(), traceback_.release());
}

}  // namespace kalvorn::py
