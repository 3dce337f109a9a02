// Striking out the multiples of n's prime factors, segment by segment.
#include "numtheory/list/coprime_sieve.hpp"

#include <algorithm>
#include <cassert>

namespace phi {

// The primes below 64 repeat their pattern every p words (64 p candidates); primes whose product
// stays within longestPeriod share one pattern, so that one pass over a segment strikes out
// several of them. The rest of the primes up to the last candidate have at most one multiple per
// word and are struck out one multiple at a time.
CoprimeSieve::CoprimeSieve(const PrimeFactors& factors, std::uint32_t last) noexcept : last_(last) {
    std::array<std::uint32_t, 15> grouped{}; // the primes of each pattern, in their order
    std::array<std::uint32_t, 15> groupSize{};
    std::uint32_t groupedCount = 0;
    std::uint32_t words = 0;
    for (std::uint32_t i = 0; i < factors.count; ++i) {
        const std::uint64_t p = factors.primes[i];
        if (p > last) {
            break; // the primes rise: no later one has a multiple among the candidates
        }
        const auto prime = static_cast<std::uint32_t>(p);
        if (prime < 64 && patternCount_ > 0 &&
            std::uint64_t{patterns_[patternCount_ - 1].period} * prime <= longestPeriod &&
            words + patterns_[patternCount_ - 1].period * (prime - 1) <= patternCapacity) {
            Pattern& pattern = patterns_[patternCount_ - 1];
            words += pattern.period * (prime - 1);
            pattern.period *= prime;
            grouped[groupedCount++] = prime;
            ++groupSize[patternCount_ - 1];
        } else if (prime < 64 && words + prime <= patternCapacity) {
            patterns_[patternCount_] = {words, prime};
            groupSize[patternCount_++] = 1;
            grouped[groupedCount++] = prime;
            words += prime;
        } else {
            struckOneByOne_[struckCount_++] = prime;
        }
    }
    // Each pattern: every candidate of its period, less the multiples of its primes.
    std::uint32_t next = 0;
    for (std::uint32_t g = 0; g < patternCount_; ++g) {
        std::uint64_t* const pattern = patternWords_.data() + patterns_[g].start;
        const std::uint64_t candidates = std::uint64_t{64} * patterns_[g].period;
        std::fill_n(pattern, patterns_[g].period, ~std::uint64_t{0});
        for (std::uint32_t i = 0; i < groupSize[g]; ++i) {
            const std::uint32_t prime = grouped[next++];
            for (std::uint64_t m = 0; m < candidates; m += prime) {
                pattern[m / 64] &= ~(std::uint64_t{1} << (m % 64));
            }
        }
    }
}

void CoprimeSieve::fill(std::uint64_t* words, std::size_t first, std::size_t count,
                        std::size_t segmentWords) const noexcept {
    assert(segmentWords > 0 && first + count <= std::size_t{last_} / 64 + 1);
    for (std::size_t done = 0; done < count; done += segmentWords) {
        fillSegment(words, first + done, std::min(segmentWords, count - done));
    }
}

void CoprimeSieve::fillSegment(std::uint64_t* words, std::size_t first,
                               std::size_t count) const noexcept {
    std::uint64_t* const segment = words + first;
    if (patternCount_ == 0) {
        std::fill_n(segment, count, ~std::uint64_t{0});
    }
    for (std::uint32_t g = 0; g < patternCount_; ++g) {
        const std::uint64_t* const pattern = patternWords_.data() + patterns_[g].start;
        const std::size_t period = patterns_[g].period;
        std::size_t at = first % period;
        if (g == 0) {
            for (std::size_t i = 0; i < count; ++i) {
                segment[i] = pattern[at];
                at = at + 1 == period ? 0 : at + 1;
            }
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                segment[i] &= pattern[at];
                at = at + 1 == period ? 0 : at + 1;
            }
        }
    }
    const std::uint64_t from = std::uint64_t{64} * first;
    const std::uint64_t to = from + std::uint64_t{64} * count;
    for (std::uint32_t i = 0; i < struckCount_; ++i) {
        const std::uint64_t p = struckOneByOne_[i];
        for (std::uint64_t m = (from + p - 1) / p * p; m < to; m += p) {
            segment[(m - from) / 64] &= ~(std::uint64_t{1} << (m % 64));
        }
    }
    if (first == 0) {
        segment[0] &= ~std::uint64_t{1}; // 0 is no candidate
    }
    const std::size_t lastWord = last_ / 64;
    if (first + count == lastWord + 1 && last_ % 64 != 63) {
        segment[count - 1] &= (std::uint64_t{1} << (last_ % 64 + 1)) - 1; // none beyond the last
    }
}

} // namespace phi
