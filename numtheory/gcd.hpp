// Greatest common divisor of unsigned 64-bit integers.
#pragma once

#include <cstdint>

namespace phi {

/// Euclid's algorithm; gcd(x, 0) = x, gcd(0, y) = y, gcd(0, 0) = 0.
constexpr std::uint64_t gcd(std::uint64_t a, std::uint64_t b) noexcept {
    while (b != 0) {
        const std::uint64_t t = b;
        b = a % b;
        a = t;
    }
    return a;
}

} // namespace phi
