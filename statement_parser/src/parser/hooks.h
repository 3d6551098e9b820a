// File: hooks.h
// The callback interface through which the caller of parse_statement sees,
// and may rewrite, each section's attributes before it becomes a record.
#pragma once

#include <cstdint>
#include <string>

#include "parser/model.h"

namespace kalvorn {

enum class SectionType : std::uint8_t { Document = 0, Account = 1 };

struct HookOutcome {
    enum class Kind : std::uint8_t {
        Skip,      // drop the section, record a Warning, call no further hook
        Error,     // fail the parse with HookError at the section's end line
        Continue,  // go on with the next hook, then read the section
    };
    Kind kind = Kind::Continue;
    std::string message;  // for Skip and Error

    static HookOutcome proceed() { return {}; }
    static HookOutcome skip(std::string m) { return {Kind::Skip, std::move(m)}; }
    static HookOutcome error(std::string m) { return {Kind::Error, std::move(m)}; }
};

// One hook, owned by the caller. `attrs` is the section's attributes, lent
// for the call with the right to change them; `so_far` is the statement as
// built before this section.
class HookFn {
public:
    virtual ~HookFn() = default;
    virtual HookOutcome call(SectionType section, StringMap& attrs, const Statement& so_far) = 0;
};

}  // namespace kalvorn
