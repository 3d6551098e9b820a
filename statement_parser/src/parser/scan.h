// File: scan.h
// Finding one byte in a short text. Lines and keys are a few dozen bytes,
// where a call into the C library's memchr costs more than the search.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kalvorn {

// The position of the first `c` in `text` at or after `from`, or npos.
inline std::size_t find_byte(std::string_view text, char c, std::size_t from = 0) noexcept {
    const char* const begin = text.data();
    const std::size_t size = text.size();
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128i needle = _mm_set1_epi8(c);
    for (; i + 16 <= size; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + i));
        const auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, needle)));
        if (hits != 0) return i + static_cast<std::size_t>(__builtin_ctz(hits));
    }
    for (; i < size; ++i)
        if (begin[i] == c) return i;
    return std::string_view::npos;
#else
    if (i >= size) return std::string_view::npos;
    const void* hit = std::memchr(begin + i, c, size - i);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - begin) : std::string_view::npos;
#endif
}

}  // namespace kalvorn
