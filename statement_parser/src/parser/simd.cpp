// File: simd.cpp
#include "parser/simd.h"

#include "parser/utf8.h"
#include "parser/windows_1251.h"

namespace kalvorn {

const simd::Features& simd::features() noexcept {
    static const Features found = [] {
        Features f;
#if defined(KALVORN_X86_PATHS)
        __builtin_cpu_init();
        f.sse2 = __builtin_cpu_supports("sse2") != 0;
        f.ssse3 = __builtin_cpu_supports("ssse3") != 0;
#endif
        return f;
    }();
    return found;
}

bool utf8::validate(std::string_view text) noexcept {
#if defined(KALVORN_X86_PATHS)
    if (simd::features().sse2) return internal::validate_sse2(text);
#endif
    return internal::validate_scalar(text);
}

std::vector<utf8::internal::Validator> utf8::internal::validators() {
    std::vector<Validator> paths{{"scalar", validate_scalar}};
#if defined(KALVORN_X86_PATHS)
    if (simd::features().sse2) paths.push_back({"sse2", validate_sse2});
#endif
    return paths;
}

windows_1251::internal::Writer windows_1251::internal::writer() noexcept {
#if defined(KALVORN_X86_PATHS)
    if (simd::features().ssse3) return write_ssse3;
#endif
    return write_scalar;
}

std::vector<windows_1251::internal::NamedWriter> windows_1251::internal::writers() {
    std::vector<NamedWriter> paths{{"scalar", write_scalar}};
#if defined(KALVORN_X86_PATHS)
    if (simd::features().ssse3) paths.push_back({"ssse3", write_ssse3});
#endif
    return paths;
}

}  // namespace kalvorn
