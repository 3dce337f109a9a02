// How many of the first candidates are coprime to n, counted without testing them.
#pragma once

#include "numtheory/prime_factors.hpp"

#include <cstdint>

namespace phi {

/// Counts by inclusion and exclusion over the prime factors of n: the candidates 1 .. limit
/// that none of them divides. Knowing where each range's coprimes start in the list is what
/// lets threads fill one list in place.
class CoprimeCount {
public:
    explicit CoprimeCount(std::uint64_t n) noexcept;

    /// The number of k in 1 .. limit with gcd(k, n) = 1, for limit <= n.
    std::uint32_t upTo(std::uint32_t limit) const noexcept;

private:
    std::int64_t freeOf(std::uint32_t from, std::uint64_t product,
                        std::uint32_t limit) const noexcept;

    PrimeFactors factors_;
};

} // namespace phi
