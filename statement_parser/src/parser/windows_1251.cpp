// File: windows_1251.cpp
#include "parser/windows_1251.h"

#include <cstring>

#include "parser/internal_error.h"

namespace kalvorn {

namespace windows_1251 {

namespace {

constexpr std::uint64_t high_bits = 0x8080808080808080ull;

}  // namespace

// Scalar writer. It never reads past `bytes`, so it ignores the readable end. It copies whole
// ASCII words and sends any word holding an upper byte through `put` one byte at a time.
std::size_t internal::write_scalar(std::string_view bytes, const char*, char* const out) noexcept {
    char* dst = out;
    const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    // Runs of ASCII eight bytes at a time.
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, src + i, 8);
        // The word has no set top bit, so all eight bytes are ASCII and decode to themselves.
        if ((word & high_bits) == 0) {
            std::memcpy(dst, src + i, 8);
            dst += 8;
        } else {
            // `put` always stores four bytes but moves 1..3 ahead, so a store can run up to three
            // bytes past the decoded text; `store_slack` covers that.
            for (std::size_t k = 0; k < 8; ++k) internal::put(dst, src[i + k]);
        }
    }
    for (; i < n; ++i) internal::put(dst, src[i]);
    return static_cast<std::size_t>(dst - out);
}

void decode(std::string_view bytes, std::string& out) {
    // Keeps the worst-case resize below `max_size`. For example, 10 bytes add 10 * 3 + 32 = 62
    // bytes.
    check(bytes.size() <= (out.max_size() - out.size() - internal::store_slack) / internal::max_utf8_length,
          "capacity overflow");
    const std::size_t start = out.size();
    out.resize(start + bytes.size() * internal::max_utf8_length + internal::store_slack);
    // The readable end is the end of `bytes`, so no writer reads past the input.
    const std::size_t size = internal::writer()(bytes, bytes.data() + bytes.size(), out.data() + start);
    // Drops the unused worst-case room and the slack, leaving only the decoded text.
    out.resize(start + size);
}

}  // namespace windows_1251

char* LineArena::room_for(std::size_t size) {
    check(size <= (SIZE_MAX - windows_1251::internal::store_slack) / windows_1251::internal::max_utf8_length, "capacity overflow");
    const std::size_t need = size * windows_1251::internal::max_utf8_length + windows_1251::internal::store_slack;
    // The worst case is `need`. For example, a 4096-byte line needs 12320. If the block being
    // filled still has that much room, filling continues there.
    if (static_cast<std::size_t>(end_ - free_) >= need) return free_;
    // Earlier blocks kept by `reset`, then a new one; a line longer than a
    // block gets one of its own.
    if (free_ != nullptr) ++current_;
    while (current_ < blocks_.size() && blocks_[current_].size < need) ++current_;
    // No kept block is large enough. A new one is `need` or 64 KiB, whichever is more, so a
    // 100000-byte `need` gets a block of exactly that size.
    if (current_ == blocks_.size()) {
        const std::size_t block = need > block_size ? need : block_size;
        blocks_.push_back(Block{std::make_unique_for_overwrite<char[]>(block), block});
    }
    // The rest of the previous block is left unused, so views already handed out into it stay
    // valid.
    free_ = blocks_[current_].data.get();
    end_ = free_ + blocks_[current_].size;
    return free_;
}

void LineArena::reset() noexcept {
    // Lines longer than a block got blocks of their own; drop those.
    std::size_t kept = 0;
    // Compacts in order, keeping only blocks of exactly `block_size`. Oversized blocks are freed
    // here, which ends their views.
    for (std::size_t i = 0; i < blocks_.size(); ++i)
        if (blocks_[i].size == block_size) blocks_[kept++] = std::move(blocks_[i]);
    blocks_.resize(kept);
    current_ = 0;
    free_ = end_ = nullptr;
    // With no blocks, `free_` and `end_` stay null, so the room is zero and the next line goes
    // through `room_for`, which skips the `++current_` for a null `free_`.
    if (!blocks_.empty()) {
        free_ = blocks_[0].data.get();
        end_ = free_ + block_size;
    }
}

}  // namespace kalvorn
