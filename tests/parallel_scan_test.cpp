// The scan on threads against the scan on one, and the counts that place each range's part.
#include "failure/out_of_memory_error.hpp"
#include "numtheory/coprime_count.hpp"
#include "numtheory/coprime_kernels.hpp"
#include "numtheory/gcd.hpp"
#include "numtheory/parallel_coprime_scan.hpp"
#include "numtheory/prime_factors.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace phi {
namespace {

struct FactorCase {
    std::uint64_t n;
    std::vector<std::uint64_t> primes;
};

TEST(PrimeFactors, AreFoundForSmallPrimesLargePrimesAndTheirProducts) {
    const FactorCase cases[] = {
        {0, {}},
        {1, {}},
        {2, {2}},
        {1024, {2}},
        {223092870, {2, 3, 5, 7, 11, 13, 17, 19, 23}},
        {2147483647, {2147483647}},
        {4294967291ULL * 4294967279ULL, {4294967279ULL, 4294967291ULL}}, // two primes near 2^32
        {4294967291ULL * 4294967291ULL, {4294967291ULL}},                // a prime squared
        {1000003ULL * 1000033ULL * 1000037ULL, {1000003, 1000033, 1000037}},
        {18446744073709551557ULL, {18446744073709551557ULL}}, // the largest prime below 2^64
        {18446744073709551615ULL, {3, 5, 17, 257, 641, 65537, 6700417}},
        {9838236521415862560ULL, {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47}},
        {1ULL << 63, {2}},
        {3215031751ULL, {151, 751, 28351}}, // a strong pseudoprime to the bases 2, 3, 5 and 7
    };
    for (const FactorCase& c : cases) {
        const PrimeFactors factors = distinctPrimeFactors(c.n);
        const std::vector<std::uint64_t> found(factors.primes.begin(),
                                               factors.primes.begin() + factors.count);
        EXPECT_EQ(found, c.primes) << c.n;
    }
}

TEST(PrimeFactors, PrimalityAgreesWithTrialDivisionBelowOneHundredThousand) {
    for (std::uint64_t n = 0; n < 100000; ++n) {
        bool prime = n >= 2;
        for (std::uint64_t d = 2; d * d <= n && prime; ++d) {
            prime = n % d != 0;
        }
        ASSERT_EQ(isPrime(n), prime) << n;
    }
}

TEST(CoprimeCount, AgreesWithGcdAtEveryLimit) {
    for (const std::uint64_t n : {1ULL, 2ULL, 12ULL, 30030ULL, 65536ULL, 99991ULL, 223092870ULL,
                                  18446744073709551615ULL, 9838236521415862560ULL}) {
        const CoprimeCount count(n);
        std::uint32_t expected = 0;
        const auto last = static_cast<std::uint32_t>(std::min<std::uint64_t>(n, 40000));
        ASSERT_EQ(count.upTo(0), 0U);
        for (std::uint32_t limit = 1; limit <= last; ++limit) {
            expected += gcd(limit, n) == 1 ? 1U : 0U;
            ASSERT_EQ(count.upTo(limit), expected) << "n=" << n << " limit=" << limit;
        }
    }
}

} // namespace

void PrintTo(const CoprimeKernel& kernel, std::ostream* os);

namespace {

// Ranges of these lengths end on odd and even candidates, inside and across the runs of
// candidates that share a factor with n; the shortest leave no room to fill in place at all.
struct SplitCase {
    unsigned threads;
    std::uint32_t rangeLength;
};

constexpr SplitCase splits[] = {{1, 300007}, {2, 65536},   {3, 99991},
                                {3, 5000},   {16, 123457}, {16, 20011}};

class ScanOnThreads : public testing::TestWithParam<CoprimeKernel> {};

// n whose lists differ in kind: a prime's, with nothing but n itself left out; a primorial's,
// with short runs left out everywhere; a power of two's, every other candidate; n near 2^31,
// whose candidates take the longest gcds; n above 2^63, with fifteen prime factors.
TEST_P(ScanOnThreads, BuildsTheListOneThreadBuilds) {
    const CoprimeKernel& kernel = GetParam();
    for (const std::uint64_t n : {1000003ULL, 223092870ULL, 1ULL << 21, 2147483629ULL,
                                  2147483646ULL, 9838236521415862560ULL}) {
        const auto last = static_cast<std::uint32_t>(std::min<std::uint64_t>(n, 1200000));
        CoprimeList alone;
        kernel.scan(n, 1, last, alone);
        const std::vector<std::int32_t> expected(alone.elements().begin(), alone.elements().end());
        for (const SplitCase& split : splits) {
            const std::string what = std::string(kernel.name) + " n=" + std::to_string(n) +
                                     " threads=" + std::to_string(split.threads) + " ranges of " +
                                     std::to_string(split.rangeLength);
            auto list = tryScanOnThreads(n, last, kernel, split.threads, split.rangeLength);
            ASSERT_TRUE(list.has_value()) << what;
            const std::vector<std::int32_t> actual(list->elements().begin(),
                                                   list->elements().end());
            ASSERT_EQ(actual.size(), expected.size()) << what;
            ASSERT_TRUE(actual == expected) << what;
        }
    }
}

// Kernels that fail inside a range: every thread stops before its next range, nothing is
// returned, and the scan falls back to the calling thread, which scans the whole list at once.
void askForTooMuchRoom(std::uint64_t n, std::uint32_t first, std::uint32_t last,
                       CoprimeList& list) {
    static_cast<void>(list.tail(last - first + 2)); // more than a range's part can hold
    scanCoprimesPortable(n, first, last, list);
}

void runOutOfMemoryInRanges(std::uint64_t n, std::uint32_t first, std::uint32_t last,
                            CoprimeList& list) {
    if (first > 1) {
        raiseOutOfMemory();
    }
    scanCoprimesPortable(n, first, last, list);
}

TEST(ScanOnThreadsFailure, EndsInTheListOneThreadBuilds) {
    const CoprimeKernel failing[] = {{"too_much_room", askForTooMuchRoom},
                                     {"out_of_memory", runOutOfMemoryInRanges}};
    CoprimeList alone;
    scanCoprimesPortable(223092870, 1, 3000000, alone);
    for (const CoprimeKernel& kernel : failing) {
        EXPECT_FALSE(tryScanOnThreads(223092870, 3000000, kernel, 4, 250000).has_value())
            << kernel.name;
        const CoprimeList list = scanOnThreads(223092870, 3000000, kernel, 4, 250000);
        ASSERT_EQ(list.length(), alone.length()) << kernel.name;
        EXPECT_TRUE(
            std::equal(list.elements().begin(), list.elements().end(), alone.elements().begin()))
            << kernel.name;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryRunnableKernel, ScanOnThreads,
                         testing::ValuesIn(runnableCoprimeKernels().begin(),
                                           runnableCoprimeKernels().end()),
                         [](const testing::TestParamInfo<CoprimeKernel>& tested) {
                             return std::string(tested.param.name);
                         });

} // namespace
} // namespace phi
