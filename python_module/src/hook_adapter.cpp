// File: hook_adapter.cpp
#include "hook_adapter.h"

#include <string>
#include <string_view>

#include "args.h"
#include "guard.h"
#include "section_type.h"

namespace kalvorn::py {

namespace {

// Inside parse the thread is attached already and this only counts one
// more level; a call from elsewhere attaches through the host first.
class HookAttachment {
public:
    HookAttachment() noexcept {
        if (attach_count == 0) {
            ensured_ = true;
            state_ = PyGILState_Ensure();
        }
        ++attach_count;
        if (ensured_) apply_deferred_releases();
    }
    ~HookAttachment() {
        --attach_count;
        if (ensured_) PyGILState_Release(state_);
    }
    HookAttachment(const HookAttachment&) = delete;
    HookAttachment& operator=(const HookAttachment&) = delete;

private:
    bool ensured_ = false;
    PyGILState_STATE state_{};
};

// "<qualified name of the type>: <str of the exception>".
std::string display_text(const FetchedError& error) {
    PyRef qualname = must(PyType_GetQualName(reinterpret_cast<PyTypeObject*>(error.type())));
    std::string text = utf8_lossy(qualname.get());
    text += ": ";
    if (PyRef str = PyRef::steal(PyObject_Str(error.value()))) {
        text += utf8_lossy(str.get());
    } else {
        PyErr_Clear();
        text += "<exception str() failed>";
    }
    return text;
}

// Takes the pending error off the indicator (so that none goes stale into
// the core) and answers with its text.
HookOutcome error_from_pending() {
    FetchedError error;
    if (error.is_panic()) throw error.into_panic();
    return HookOutcome::error(display_text(error));
}

[[nodiscard]] bool fill_dict(PyObject* dict, const StringMap& map) {
    for (const auto& [key_text, value_text] : map) {
        PyRef key = new_text(key_text);
        PyRef value = new_text(value_text);
        if (PyDict_SetItem(dict, key.get(), value.get()) < 0) return false;
    }
    return true;
}

// A key or value read back from attrs: a str (or subclass) as UTF-8,
// __str__ not called. Empty optional means `failure` holds the answer.
std::optional<std::string_view> read_back_text(PyObject* object, HookOutcome& failure) {
    if (!PyUnicode_Check(object)) {
        failure = HookOutcome::error("TypeError: " + not_an_instance_text(object, "str"));
        return std::nullopt;
    }
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(object, &size);
    if (!data) {
        failure = error_from_pending();
        return std::nullopt;
    }
    return std::string_view(data, static_cast<std::size_t>(size));
}

}  // namespace

HookOutcome PythonHook::call(SectionType section, StringMap& attrs, const Statement& so_far) {
    HookAttachment attachment;
    PyRef attrs_dict = must(PyDict_New());
    if (!fill_dict(attrs_dict.get(), attrs)) return error_from_pending();
    PyRef header_dict = must(PyDict_New());
    if (!fill_dict(header_dict.get(), so_far.header)) return error_from_pending();
    PyRef member = section_type_member(section);
    if (!member) return error_from_pending();

    PyRef args = must(PyTuple_New(3));
    PyTuple_SET_ITEM(args.get(), 0, member.release());
    PyTuple_SET_ITEM(args.get(), 1, attrs_dict.clone().release());
    PyTuple_SET_ITEM(args.get(), 2, header_dict.clone().release());
    PyRef result = PyRef::steal(PyObject_Call(hook_.get(), args.get(), nullptr));
    args = PyRef();
    if (!result) return error_from_pending();

    // The return value is not looked at. The section becomes what the hook
    // left in the dict, in the dict's order.
    attrs.clear();
    Py_ssize_t position = 0;
    PyObject *key, *value;
    HookOutcome failure;
    while (PyDict_Next(attrs_dict.get(), &position, &key, &value)) {
        const std::optional<std::string_view> key_text = read_back_text(key, failure);
        if (!key_text) return failure;
        const std::optional<std::string_view> value_text = read_back_text(value, failure);
        if (!value_text) return failure;
        attrs.insert(std::string(*key_text), std::string(*value_text));
    }
    return HookOutcome::proceed();
}

}  // namespace kalvorn::py
