// How many of the first candidates are coprime to n, counted without testing them.
#pragma once

#include "numtheory/list/prime_factors.hpp"

#include <cstdint>

namespace phi {

/// Counts by inclusion and exclusion over the prime factors of n: the candidates 1 .. limit
/// that none of them divides. It gives the list's length without counting its bits, and the
/// residue check its exponent without any list.
class CoprimeCount {
public:
    explicit CoprimeCount(const PrimeFactors& factors) noexcept : factors_(factors) {}

    /// The number of k in 1 .. limit with gcd(k, n) = 1.
    std::uint32_t upTo(std::uint32_t limit) const noexcept;

private:
    std::int64_t freeOf(std::uint32_t from, std::uint64_t product,
                        std::uint32_t limit) const noexcept;

    PrimeFactors factors_;
};

} // namespace phi
