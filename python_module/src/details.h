// File: details.h
// The seven detail classes, one per kind of syntax failure: plain classes
// (not exceptions) holding a line number and one or two texts, which
// SyntaxError.detail carries and which Python code may also make, copy and
// pickle.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "classes.h"
#include "py_ref.h"

namespace kalvorn::py {

struct DetailRecord {
    std::uint32_t lineno = 0;
    std::array<std::string, 2> texts;  // in field order; the second is unused by one-text classes
};

// A new instance of the detail class `c` holding exactly these fields (no
// argument matching, no conversion), or an empty PyRef with the error set.
PyRef new_detail_object(Class c, DetailRecord&& record);

}  // namespace kalvorn::py
