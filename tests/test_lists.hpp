// Coprime lists of chosen values, made for the tests of what reads a list.
#pragma once

#include "numtheory/list/coprime_list.hpp"

#include <cstdint>
#include <vector>

namespace phi::testing_support {

/// The list holding exactly these values, which must rise and lie in 1 .. 2147483647; its bitmap
/// ends at the last of them.
inline CoprimeList listOf(const std::vector<std::uint32_t>& values) {
    CoprimeList list(values.empty() ? 0 : values.back());
    for (const std::uint32_t v : values) {
        list.words()[v / 64] |= std::uint64_t{1} << (v % 64);
    }
    list.complete(static_cast<std::uint32_t>(values.size()));
    return list;
}

/// The k in 1 .. limit that no prime factor of n divides, by trial division.
inline std::vector<std::uint32_t> coprimesOf(std::uint64_t n, std::uint32_t limit) {
    std::vector<std::uint64_t> primes;
    std::uint64_t rest = n;
    for (std::uint64_t p = 2; p <= limit && rest > 1; ++p) {
        if (rest % p == 0) {
            primes.push_back(p);
            while (rest % p == 0) {
                rest /= p;
            }
        }
    }
    std::vector<std::uint32_t> values;
    for (std::uint32_t k = 1; k <= limit; ++k) {
        bool coprime = true;
        for (const std::uint64_t p : primes) {
            coprime = coprime && k % p != 0;
        }
        if (coprime) {
            values.push_back(k);
        }
    }
    return values;
}

} // namespace phi::testing_support
