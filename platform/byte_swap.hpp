// The bytes of a 64-bit word in the opposite order (std::byteswap arrives only with C++23).
#pragma once

#include <cstdint>

namespace phi {

/// x with its first byte last and its last byte first. Plain shifts and masks, which GCC and
/// Clang compile to the processor's one byte-reversing instruction (bswap, rev).
constexpr std::uint64_t byteSwap(std::uint64_t x) noexcept {
    x = (x >> 32) | (x << 32);
    x = ((x & 0xFFFF0000FFFF0000U) >> 16) | ((x & 0x0000FFFF0000FFFFU) << 16);
    return ((x & 0xFF00FF00FF00FF00U) >> 8) | ((x & 0x00FF00FF00FF00FFU) << 8);
}

static_assert(byteSwap(0x0102030405060708U) == 0x0807060504030201U);

} // namespace phi
