// File: internal_error.h
// The one exception type of the core: a broken invariant. Parse failures are
// never thrown; this is only for states that correct code cannot reach
// (a container past its size limit, an impossible arithmetic result).
#pragma once

#include <source_location>
#include <stdexcept>
#include <string>

namespace kalvorn {

class InternalError : public std::runtime_error {
public:
    explicit InternalError(const std::string& message,
                           std::source_location where = std::source_location::current())
        : std::runtime_error(message), where_(where) {}

    const std::source_location& where() const noexcept { return where_; }

private:
    std::source_location where_;
};

// Throws InternalError with `message` unless `condition` holds.
inline void check(bool condition, const char* message,
                  std::source_location where = std::source_location::current()) {
    if (!condition) throw InternalError(message, where);
}

}  // namespace kalvorn
