// File: section_type.h
// SectionType: the kind of section that a hook is called for. It has two
// members, made once per process and then only handed out.
#pragma once

#include "parser/hooks.h"
#include "py_ref.h"

namespace kalvorn::py {

// A new reference to the member of that variant (made first when needed,
// with the class), or an empty PyRef with the error set.
PyRef section_type_member(SectionType variant);

}  // namespace kalvorn::py
