// File: simd.cpp
#include "parser/simd.h"

#if defined(KALVORN_X86_PATHS)
#include <cpuid.h>
#endif

#include "parser/utf8.h"
#include "parser/windows_1251.h"

namespace kalvorn {

// Initialised once per process by the function-local static, even with several threads; every
// later call returns the same Features without asking the processor again.
const simd::Features& simd::features() noexcept {
    static const Features found = [] {
        Features f;
#if defined(KALVORN_X86_PATHS)
        // Asked of the processor itself: the compiler runtime's feature
        // table is not filled in every static build (musl).
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        // Leaf 1 reports SSE2 in EDX and SSSE3 in ECX; if the leaf is unavailable, both flags stay
        // false and every unit takes its scalar path.
        if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
            f.sse2 = (edx & bit_SSE2) != 0;
            f.ssse3 = (ecx & bit_SSSE3) != 0;
        }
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

// The scalar reference comes first, and the SSE2 path is listed only where the processor runs it,
// so running every entry never calls an unsupported path.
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
