// Counts of the candidates coprime to n formed without any scan: from the factorisation of n, by
// inclusion and exclusion. A reference for the tests of the whole candidate range.
#pragma once

#include "numtheory/gcd.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace phi::testing_support {

inline std::vector<std::uint64_t> distinctPrimeFactors(std::uint64_t n) {
    std::vector<std::uint64_t> primes;
    for (std::uint64_t p = 2; p * p <= n; ++p) {
        if (n % p == 0) {
            primes.push_back(p);
            while (n % p == 0) {
                n /= p;
            }
        }
    }
    if (n > 1) {
        primes.push_back(n);
    }
    return primes;
}

// How many of 1 .. limit have none of primes[from..] as a factor, scaled down by product: the
// sum over sets S of those primes of (-1)^|S| * floor(limit / (product * product of S)).
inline std::int64_t countFreeOf(const std::vector<std::uint64_t>& primes, std::size_t from,
                                std::uint64_t product, std::uint64_t limit) {
    std::int64_t count = static_cast<std::int64_t>(limit / product);
    for (std::size_t i = from; i < primes.size(); ++i) {
        if (product * primes[i] <= limit) { // larger products count nothing
            count -= countFreeOf(primes, i + 1, product * primes[i], limit);
        }
    }
    return count;
}

/// How many of 1 .. limit are coprime to n.
inline std::uint64_t countCoprimeUpTo(std::uint64_t n, std::uint64_t limit) {
    return static_cast<std::uint64_t>(countFreeOf(distinctPrimeFactors(n), 0, 1, limit));
}

/// The largest k <= limit coprime to n (limit >= 1, so k = 1 at the latest).
inline std::uint64_t lastCoprimeUpTo(std::uint64_t n, std::uint64_t limit) {
    std::uint64_t k = limit;
    while (gcd(k, n) != 1) {
        --k;
    }
    return k;
}

} // namespace phi::testing_support
