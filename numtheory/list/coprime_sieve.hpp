// The sieve that strikes the multiples of n's prime factors out of the coprime list's bitmap.
#pragma once

#include "numtheory/list/prime_factors.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace phi {

/// Fills the bitmap of the candidates 0 .. last: bit k is set when 1 <= k <= last and no prime
/// factor of n divides k. The smallest primes are struck out by repeating patterns of whole words,
/// formed once; the others one multiple at a time. Any thread may fill any words; nothing is
/// shared but the patterns, which are only read.
class CoprimeSieve {
public:
    CoprimeSieve(const PrimeFactors& factors, std::uint32_t last) noexcept;

    /// Fills words first .. first + count - 1 of the bitmap (all of them below last / 64 + 1),
    /// segment by segment.
    void fill(std::uint64_t* words, std::size_t first, std::size_t count,
              std::size_t segmentWords) const noexcept;

private:
    void fillSegment(std::uint64_t* words, std::size_t first, std::size_t count) const noexcept;

    // The most pattern words: 8 KiB, so that patterns and a segment share the first-level cache
    // and the sieve fits the small stack the program promises to run on.
    static constexpr std::size_t patternCapacity = 1024;
    // A pattern's period, in words: the product of its primes.
    static constexpr std::uint64_t longestPeriod = 512;

    struct Pattern {
        std::uint32_t start;  // its first word in patternWords_
        std::uint32_t period; // words
    };

    std::array<Pattern, 15> patterns_{};
    std::uint32_t patternCount_ = 0;
    std::array<std::uint32_t, 15> struckOneByOne_{};
    std::uint32_t struckCount_ = 0;
    std::uint32_t last_;
    std::array<std::uint64_t, patternCapacity> patternWords_{};
};

} // namespace phi
