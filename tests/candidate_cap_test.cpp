// The whole scan up to the last candidate, 2147483647: the list's length and last entry against
// counts formed independently, from the factorisation of n by inclusion and exclusion.
#include "numtheory/coprime_kernels.hpp"
#include "numtheory/coprimes_up_to.hpp"
#include "numtheory/gcd.hpp"
#include "numtheory/parallel_coprime_scan.hpp"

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

// A digest of the entries in order (FNV-1a over their bytes), so that two lists of 8 GiB can be
// compared with one in memory at a time.
std::uint64_t digest(const CoprimeList& list) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const std::int32_t value : list.elements()) {
        auto bits = static_cast<std::uint32_t>(value);
        for (int byte = 0; byte < 4; ++byte, bits >>= 8) {
            hash = (hash ^ (bits & 0xFFU)) * 1099511628211ULL;
        }
    }
    return hash;
}

// Ranges end all over the scan, up to its last candidate, whichever thread takes them.
TEST_P(CandidateCap, ThreadsBuildTheListOneThreadBuilds) {
    const std::uint64_t n = GetParam();
    const auto last = static_cast<std::uint32_t>(std::min(n, lastCandidate));
    const CoprimeKernel& kernel = fastestCoprimeKernel();
    std::uint64_t alone = 0;
    std::uint32_t aloneLength = 0;
    {
        CoprimeList list;
        kernel.scan(n, 1, last, list);
        alone = digest(list);
        aloneLength = list.length();
    }
    for (const unsigned threads : {2U, 3U, 15U}) {
        const std::uint32_t rangeLength = last / (threads * 8) + 1;
        const auto list = tryScanOnThreads(n, last, kernel, threads, rangeLength);
        ASSERT_TRUE(list.has_value()) << threads << " threads";
        ASSERT_EQ(list->length(), aloneLength) << threads << " threads";
        EXPECT_EQ(digest(*list), alone) << threads << " threads";
    }
}

INSTANTIATE_TEST_SUITE_P(
    WholeScan, CandidateCap,
    testing::Values(2147483647U,            // prime: every candidate but itself
                    9838236521415862560U)); // 2^5 * 3 * 5 * ... * 47, above 2^63

} // namespace
} // namespace phi
