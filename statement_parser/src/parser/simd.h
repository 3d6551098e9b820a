// File: simd.h
// The one place that asks the processor which vector instructions it runs,
// once per process, and so picks the path of each text unit (utf8,
// windows_1251). Every vector path is compiled for its own instruction set,
// whatever the build's baseline, so 32-bit builds get them too.
#pragma once

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define KALVORN_X86_PATHS 1
#endif

namespace kalvorn::simd {

struct Features {
    bool sse2 = false;
    bool ssse3 = false;
};

// What this processor runs; all false where no vector path is compiled.
const Features& features() noexcept;

}  // namespace kalvorn::simd
