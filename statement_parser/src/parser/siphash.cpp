// File: siphash.cpp
#include "parser/siphash.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <functional>
#include <thread>

#include <fcntl.h>       // open
#include <sys/random.h>  // getrandom
#include <unistd.h>      // read, close

namespace kalvorn {

namespace {

constexpr std::uint64_t rotl(std::uint64_t x, int b) noexcept { return (x << b) | (x >> (64 - b)); }

// Little-endian word from `n` bytes (at most 8), whatever the machine's
// byte order: one load where the machine is little-endian.
std::uint64_t load_le(const unsigned char* p, std::size_t n) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t w = 0;
        std::memcpy(&w, p, n);
        return w;
    } else {
        std::uint64_t w = 0;
        for (std::size_t i = 0; i < n; ++i) w |= std::uint64_t{p[i]} << (8 * i);
        return w;
    }
}

std::uint64_t load_le8(const unsigned char* p) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    } else {
        return load_le(p, 8);
    }
}

struct SipState {
    std::uint64_t v0, v1, v2, v3;

    SipState(std::uint64_t k0, std::uint64_t k1) noexcept
        : v0(k0 ^ 0x736f6d6570736575ULL),
          v1(k1 ^ 0x646f72616e646f6dULL),
          v2(k0 ^ 0x6c7967656e657261ULL),
          v3(k1 ^ 0x7465646279746573ULL) {}

    void round() noexcept {
        v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
        v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
        v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
        v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
    }

    // One compression round per word: the "1" of SipHash-1-3.
    void absorb(std::uint64_t m) noexcept {
        v3 ^= m;
        round();
        v0 ^= m;
    }

    // Three finalisation rounds: the "3".
    std::uint64_t finish() noexcept {
        v2 ^= 0xff;
        round();
        round();
        round();
        return v0 ^ v1 ^ v2 ^ v3;
    }
};

// Fills `out` from the kernel; false if neither getrandom nor /dev/urandom
// gives all of it.
bool kernel_random(unsigned char* out, std::size_t len) noexcept {
    std::size_t got = 0;
    while (got < len) {
        const ssize_t n = getrandom(out + got, len - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            break;
        }
    }
    if (got == len) return true;

    const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    got = 0;
    while (got < len) {
        const ssize_t n = read(fd, out + got, len - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(fd);
    return got == len;
}

// Last resort: the clocks and the thread's identity, mixed. Weak, but the
// keys only spread the index and never decide a result.
HashKeys keys_from_time_and_thread() noexcept {
    static thread_local int anchor;
    const std::uint64_t parts[4] = {
        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()),
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()),
        static_cast<std::uint64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id())),
        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&anchor)),
    };
    return {siphash13(parts[0], parts[1], parts, sizeof parts),
            siphash13(parts[2], parts[3], parts, sizeof parts)};
}

HashKeys first_keys_of_thread() noexcept {
    unsigned char bytes[16];
    if (!kernel_random(bytes, sizeof bytes)) return keys_from_time_and_thread();
    return {load_le(bytes, 8), load_le(bytes + 8, 8)};
}

}  // namespace

std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, const void* data, std::size_t len) noexcept {
    const auto* p = static_cast<const unsigned char*>(data);
    SipState s(k0, k1);
    const std::size_t tail = len % 8;
    for (const unsigned char* end = p + (len - tail); p != end; p += 8) s.absorb(load_le8(p));
    // The last word carries the low byte of the length on top.
    std::uint64_t last = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // The tail as the top of the word that ends with it, when there is one.
        if (tail != 0) last = len >= 8 ? load_le8(p + tail - 8) >> (64 - 8 * tail) : load_le(p, tail);
    } else {
        last = load_le(p, tail);
    }
    s.absorb((static_cast<std::uint64_t>(len & 0xff) << 56) | last);
    return s.finish();
}

HashKeys next_map_keys() noexcept {
    static thread_local bool drawn = false;
    static thread_local HashKeys keys{};
    if (!drawn) {
        keys = first_keys_of_thread();
        drawn = true;
        return keys;
    }
    ++keys.k0;  // wraps, as intended
    return keys;
}

}  // namespace kalvorn
