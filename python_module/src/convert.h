// File: convert.h
// The core's Statement record turned into what Python code receives.
#pragma once

#include <optional>

#include "parser/model.h"
#include "records.h"

namespace kalvorn::py {

// Consumes `statement`: texts move into the Python-side records or are
// released once copied into interpreter strings, whether the conversion
// succeeds or not. Empty with the error set when an insertion or an
// instance allocation fails.
std::optional<StatementRecord> statement_to_python(Statement&& statement);

}  // namespace kalvorn::py
