// File: hook_adapter.h
// A Python callable seen by the core as a HookFn: each call becomes the
// Python call hook(section_type, attrs, header), and what the hook leaves in
// `attrs` becomes the section's attributes.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parser/hooks.h"
#include "parser/section_keys.h"
#include "py_ref.h"

namespace kalvorn::py {

// What the hooks of one parse share: str objects that can be handed out
// again (keys repeat from section to section, the header never changes
// once sections are read), and scratch room for each call. One parse, one
// session; the core calls its hooks one at a time.
class HookSession {
public:
    HookSession() = default;
    HookSession(const HookSession&) = delete;
    HookSession& operator=(const HookSession&) = delete;

    // A new dict with the map's pairs in the map's order; remembers which
    // objects went in. Empty with the error set when a store fails.
    PyRef attrs_dict(const StringMap& map);
    // A new dict with the header's pairs in the header's order. Empty with
    // the error set when a store fails.
    PyRef header_dict(const StringMap& header);
    // Empties `attrs` and fills it from `dict` in the dict's order, as the
    // last attrs_dict call handed it out and the hook left it.
    HookOutcome read_back(PyObject* dict, StringMap& attrs);
    // Lets go of the objects held for the current call.
    void end_call() noexcept;

private:
    // A str object for a key text: for a key the readers know, the one
    // made earlier in this parse; for any other, a new one.
    PyObject* key_object(std::string_view text);
    bool unchanged(PyObject* dict) const noexcept;
    std::size_t find_handed(PyObject* key, std::size_t from) const noexcept;

    struct Handed {
        PyObject* key;
        PyObject* value;
    };
    struct SavedPair {
        std::size_t key_at, key_size, value_at, value_size;
    };

    std::array<PyRef, section_key_count> keys_;  // by key number; made at first use

    PyRef header_template_;  // private: only its copies reach Python
    std::vector<std::pair<std::string, std::string>> header_source_;

    // The current call: the objects in attrs as handed out, in map order,
    // and our own references to them, so that none can be freed and its
    // address reused while the hook runs.
    std::vector<Handed> handed_;
    std::vector<PyRef> held_;
    // The map's texts while it is rebuilt, for the items the hook kept.
    std::string saved_texts_;
    std::vector<SavedPair> saved_pairs_;
};

class PythonHook final : public HookFn {
public:
    // Takes over the reference; nothing checks that it can be called.
    PythonHook(PyRef hook, HookSession& session) noexcept : hook_(std::move(hook)), session_(&session) {}

    // Never answers Skip. A Python exception becomes Error with the text
    // "<qualified type name>: <str of the exception>"; only the panic
    // exception is carried on, thrown through the core.
    HookOutcome call(SectionType section, StringMap& attrs, const Statement& so_far) override;

private:
    PyRef hook_;
    HookSession* session_;
};

}  // namespace kalvorn::py
