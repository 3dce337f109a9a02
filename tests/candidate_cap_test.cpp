// The whole scan up to the last candidate, 2147483647: the list's length and last entry against
// counts formed independently, from the factorisation of n by inclusion and exclusion.
#include "numtheory/coprimes_up_to.hpp"
#include "numtheory/gcd.hpp"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace phi {
namespace {

constexpr std::uint64_t lastCandidate = 2147483647;

std::vector<std::uint64_t> distinctPrimeFactors(std::uint64_t n) {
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

// How many of 1 .. limit have none of the primes as a factor: the sum over sets S of the primes
// of (-1)^|S| * floor(limit / product of S).
std::int64_t countFreeOf(const std::vector<std::uint64_t>& primes, std::size_t from,
                         std::uint64_t product, std::uint64_t limit) {
    std::int64_t count = static_cast<std::int64_t>(limit / product);
    for (std::size_t i = from; i < primes.size(); ++i) {
        if (product * primes[i] <= limit) { // larger products count nothing
            count -= countFreeOf(primes, i + 1, product * primes[i], limit);
        }
    }
    return count;
}

std::uint64_t lastCoprimeCandidate(std::uint64_t n) {
    std::uint64_t k = std::min(n, lastCandidate);
    while (gcd(k, n) != 1) {
        --k;
    }
    return k;
}

class CandidateCap : public testing::TestWithParam<std::uint64_t> {};

TEST_P(CandidateCap, TheListEndsAtTheRightValueWithTheRightLength) {
    const std::uint64_t n = GetParam();
    const std::uint64_t limit = std::min(n, lastCandidate);
    const auto expectedLength =
        static_cast<std::uint64_t>(countFreeOf(distinctPrimeFactors(n), 0, 1, limit));
    const CoprimeList list = coprimesUpTo(n);
    ASSERT_EQ(list.length(), expectedLength);
    const auto elements = list.elements();
    EXPECT_EQ(static_cast<std::uint64_t>(elements.back()), lastCoprimeCandidate(n));
    EXPECT_EQ(elements.front(), 1);
    // Rising throughout, and coprime at a stride and over the whole last stretch.
    for (std::size_t i = 1; i < elements.size(); ++i) {
        ASSERT_LT(elements[i - 1], elements[i]) << i;
    }
    for (std::size_t i = 0; i < elements.size(); i += i + 20000 < elements.size() ? 997U : 1U) {
        ASSERT_EQ(gcd(static_cast<std::uint64_t>(elements[i]), n), 1U) << elements[i];
    }
}

INSTANTIATE_TEST_SUITE_P(
    WholeScan, CandidateCap,
    testing::Values(2147483647U,            // prime: every candidate but itself
                    9838236521415862560U)); // 2^5 * 3 * 5 * ... * 47, above 2^63

} // namespace
} // namespace phi
