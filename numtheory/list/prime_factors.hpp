// The distinct prime factors of a 64-bit number.
#pragma once

#include <array>
#include <cstdint>

namespace phi {

/// The distinct primes that divide a number, in increasing order; a number below 2^64 has at
/// most 15 of them.
struct PrimeFactors {
    std::array<std::uint64_t, 15> primes{};
    std::uint32_t count = 0;
};

/// Factors n by trial division of the small primes, then Miller-Rabin and Pollard's rho
/// (Brent's variant). For n = 0 or 1 the list is empty.
PrimeFactors distinctPrimeFactors(std::uint64_t n) noexcept;

/// Miller-Rabin with the prime bases up to 37, exact for every n below 2^64.
bool isPrime(std::uint64_t n) noexcept;

} // namespace phi
