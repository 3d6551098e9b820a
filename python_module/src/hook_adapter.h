// File: hook_adapter.h
// A Python callable seen by the core as a HookFn: each call becomes the
// Python call hook(section_type, attrs, header), and what the hook leaves in
// `attrs` becomes the section's attributes.
#pragma once

#include "parser/hooks.h"
#include "py_ref.h"

namespace kalvorn::py {

class PythonHook final : public HookFn {
public:
    // Takes over the reference; nothing checks that it can be called.
    explicit PythonHook(PyRef hook) noexcept : hook_(std::move(hook)) {}

    // Never answers Skip. A Python exception becomes Error with the text
    // "<qualified type name>: <str of the exception>"; only the panic
    // exception is carried on, thrown through the core.
    HookOutcome call(SectionType section, StringMap& attrs, const Statement& so_far) override;

private:
    PyRef hook_;
};

}  // namespace kalvorn::py
