// File: parse_statement.h
// The entry of the parser core: the bytes of a client-bank exchange
// statement in, a Statement record or a StatementError out.
#pragma once

#include <span>
#include <string_view>

#include "parser/errors.h"
#include "parser/hooks.h"
#include "parser/model.h"
#include "parser/result.h"

namespace kalvorn {

// Reads `input` (UTF-8, windows-1251, or UTF-16 with a byte-order mark).
// The hooks are called in order at the end line of every section. Parse
// failures are returned; InternalError and std::bad_alloc are the only
// exceptions, and whatever a hook throws passes through.
[[nodiscard]] Expected<Statement, StatementError> parse_statement(std::span<HookFn* const> hooks,
                                                                  std::string_view input);

}  // namespace kalvorn
