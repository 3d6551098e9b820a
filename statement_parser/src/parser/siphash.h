// File: siphash.h
// SipHash-1-3, the keyed hash of the map index, and the per-thread source of
// the maps' hash keys.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kalvorn {

// SipHash-1-3 of `len` bytes under the 128-bit key (k0, k1). The result does
// not depend on the machine's byte order.
std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, const void* data, std::size_t len) noexcept;

struct HashKeys {
    std::uint64_t k0;
    std::uint64_t k1;
};

// The keys for a new map. The first call on a thread draws both keys from
// the kernel; each later call on that thread returns the same pair with k0
// one greater than the previous call's.
HashKeys next_map_keys() noexcept;

}  // namespace kalvorn
