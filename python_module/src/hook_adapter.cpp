// File: hook_adapter.cpp
#include "hook_adapter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "attachment.h"
#include "guard.h"
#include "section_type.h"
#include "text.h"

namespace kalvorn::py {

namespace {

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
    if (error.is_panic()) throw PanicInFlight(std::move(error));
    return HookOutcome::error(display_text(error));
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

constexpr std::size_t not_handed = static_cast<std::size_t>(-1);

// How far past the expected place the read-back looks for a key handed out:
// far enough to get over a few deleted items.
constexpr std::size_t handed_window = 8;

bool same_pairs(const std::vector<std::pair<std::string, std::string>>& source, const StringMap& map) {
    if (source.size() != map.size()) return false;
    auto known = source.begin();
    for (const auto& [key, value] : map) {
        if (known->first != key || known->second != value) return false;
        ++known;
    }
    return true;
}

}  // namespace

PyObject* HookSession::key_object(std::string_view text) {
    const std::size_t id = section_key_index.find(text);
    if (id == section_key_index.not_found) {
        held_.push_back(new_text(text));
        return held_.back().get();
    }
    PyRef& known = keys_[id];
    if (!known) known = new_text(text);
    return known.get();
}

PyRef HookSession::attrs_dict(const StringMap& map) {
    handed_.clear();
    handed_.reserve(map.size());
    PyRef dict = must(PyDict_New());
    for (const auto& [key_text, value_text] : map) {
        PyObject* key = key_object(key_text);
        held_.push_back(new_text(value_text));
        PyObject* value = held_.back().get();
        handed_.push_back({key, value});
        if (PyDict_SetItem(dict.get(), key, value) < 0) return {};
    }
    return dict;
}

PyRef HookSession::header_dict(const StringMap& header) {
    // Every call gets a copy of one private dict; strs are immutable, so
    // sharing them between the copies changes nothing a hook can see.
    if (!header_template_ || !same_pairs(header_source_, header)) {
        header_template_ = PyRef();
        header_source_.clear();
        PyRef made = must(PyDict_New());
        for (const auto& [key_text, value_text] : header) {
            PyObject* key = key_object(key_text);
            PyRef value = new_text(value_text);
            if (PyDict_SetItem(made.get(), key, value.get()) < 0) return {};
        }
        header_source_.assign(header.begin(), header.end());
        header_template_ = std::move(made);
    }
    return must(PyDict_Copy(header_template_.get()));
}

bool HookSession::unchanged(PyObject* dict) const noexcept {
    if (PyDict_Size(dict) != static_cast<Py_ssize_t>(handed_.size())) return false;
    Py_ssize_t position = 0;
    PyObject *key, *value;
    for (const Handed& handed : handed_)
        if (!PyDict_Next(dict, &position, &key, &value) || key != handed.key || value != handed.value) return false;
    return true;
}

std::size_t HookSession::find_handed(PyObject* key, std::size_t from) const noexcept {
    const std::size_t end = std::min(handed_.size(), from + handed_window);
    for (std::size_t i = from; i < end; ++i)
        if (handed_[i].key == key) return i;
    return not_handed;
}

HookOutcome HookSession::read_back(PyObject* dict, StringMap& attrs) {
    // The same objects in the same order: emptying the map and inserting
    // their texts again would give the map as it is.
    if (unchanged(dict)) return HookOutcome::proceed();

    // An object handed out and still held has the text it was made from,
    // so it need not be asked for its UTF-8 form.
    saved_texts_.clear();
    saved_pairs_.clear();
    for (const auto& [key, value] : attrs) {
        saved_pairs_.push_back({saved_texts_.size(), key.size(), saved_texts_.size() + key.size(), value.size()});
        saved_texts_ += key;
        saved_texts_ += value;
    }
    const std::string_view saved = saved_texts_;

    attrs.clear();
    Py_ssize_t position = 0;
    PyObject *key, *value;
    std::size_t next = 0;
    HookOutcome failure;
    while (PyDict_Next(dict, &position, &key, &value)) {
        std::optional<std::string_view> key_text, value_text;
        if (const std::size_t at = find_handed(key, next); at != not_handed) {
            const SavedPair& pair = saved_pairs_[at];
            key_text = saved.substr(pair.key_at, pair.key_size);
            if (handed_[at].value == value) value_text = saved.substr(pair.value_at, pair.value_size);
            next = at + 1;
        }
        if (!key_text && !(key_text = read_back_text(key, failure))) return failure;
        if (!value_text && !(value_text = read_back_text(value, failure))) return failure;
        attrs.insert(std::string(*key_text), std::string(*value_text));
    }
    return HookOutcome::proceed();
}

void HookSession::end_call() noexcept {
    handed_.clear();
    held_.clear();
}

HookOutcome PythonHook::call(SectionType section, StringMap& attrs, const Statement& so_far) {
    EnsuredScope attachment;
    struct EndCall {
        HookSession& session;
        ~EndCall() { session.end_call(); }
    } end_call{*session_};

    PyRef attrs_dict = session_->attrs_dict(attrs);
    if (!attrs_dict) return error_from_pending();
    PyRef header_dict = session_->header_dict(so_far.header);
    if (!header_dict) return error_from_pending();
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
    return session_->read_back(attrs_dict.get(), attrs);
}

}  // namespace kalvorn::py
