// Euler's phi by trial-division factorisation: a reference for tests, independent of gcd and of
// the coprime list.
#pragma once

#include <cstdint>

namespace phi::testing_support {

inline std::uint64_t referenceTotient(std::uint64_t n) {
    std::uint64_t result = n;
    for (std::uint64_t p = 2; p * p <= n; ++p) {
        if (n % p == 0) {
            while (n % p == 0) {
                n /= p;
            }
            result -= result / p;
        }
    }
    return n > 1 ? result - result / n : result;
}

} // namespace phi::testing_support
