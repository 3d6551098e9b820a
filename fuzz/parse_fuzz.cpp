// File: parse_fuzz.cpp
// parse_statement without hooks on arbitrary bytes. An escaping exception
// (InternalError is a broken invariant) or a broken result invariant
// aborts and is reported as a finding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    kalvorn::fuzz::check_result(kalvorn::parse_statement({}, input));
    return 0;
}
