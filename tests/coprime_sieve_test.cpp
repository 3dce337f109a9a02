// The factors of n, the count of its coprimes, and its list as the sieve makes it, in segments
// and ranges of every size, on one thread and on several.
#include "coprime_count_reference.hpp"
#include "numtheory/coprimes_up_to.hpp"
#include "numtheory/gcd.hpp"
#include "numtheory/list/coprime_count.hpp"
#include "numtheory/list/list_tuning.hpp"
#include "numtheory/list/prime_factors.hpp"

#include <algorithm>
#include <bit>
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
        // Two primes past the trial division's reach beside twelve small ones: rho's order sorted
        {7903256790549750630ULL, {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 1031, 1033}},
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
        const CoprimeCount count(distinctPrimeFactors(n));
        std::uint32_t expected = 0;
        const auto last = static_cast<std::uint32_t>(std::min<std::uint64_t>(n, 40000));
        ASSERT_EQ(count.upTo(0), 0U);
        for (std::uint32_t limit = 1; limit <= last; ++limit) {
            expected += gcd(limit, n) == 1 ? 1U : 0U;
            ASSERT_EQ(count.upTo(limit), expected) << "n=" << n << " limit=" << limit;
        }
    }
}

// The word of the bitmap for candidates 64 w .. 64 w + 63, from n's factors by trial division.
std::uint64_t modelWord(const std::vector<std::uint64_t>& primes, std::uint32_t last,
                        std::size_t w) {
    std::uint64_t word = 0;
    for (std::uint64_t bit = 0; bit < 64; ++bit) {
        const std::uint64_t k = 64 * w + bit;
        const bool coprime =
            k >= 1 && k <= last &&
            std::none_of(primes.begin(), primes.end(), [k](std::uint64_t p) { return k % p == 0; });
        word |= std::uint64_t{coprime} << bit;
    }
    return word;
}

// Every word of a short list, and of a long one those at its start, its middle and its end,
// against the model; and its length against inclusion and exclusion and against its bits.
void expectListOfModel(std::uint64_t n) {
    const std::uint32_t last = lastCandidateFor(n);
    const std::vector<std::uint64_t> primes = testing_support::distinctPrimeFactors(n);
    const CoprimeList list = coprimesUpTo(n);
    const std::span<const std::uint64_t> words = list.words();
    ASSERT_EQ(words.size(), last / 64 + 1) << n;
    ASSERT_EQ(list.length(), testing_support::countCoprimeUpTo(n, last)) << n;
    std::uint64_t bits = 0;
    for (const std::uint64_t word : words) {
        bits += static_cast<std::uint64_t>(std::popcount(word));
    }
    ASSERT_EQ(bits, list.length()) << n;
    // Every word, or three windows of them: the start, the middle and the end.
    const std::size_t window = 300;
    const std::size_t size = words.size();
    const std::size_t starts[] = {0, size / 2, size - window};
    for (const std::size_t start : size <= 3 * window
                                       ? std::vector<std::size_t>{0}
                                       : std::vector<std::size_t>(starts, starts + 3)) {
        for (std::size_t w = start; w < std::min(size, size <= 3 * window ? size : start + window);
             ++w) {
            ASSERT_EQ(words[w], modelWord(primes, last, w)) << "n = " << n << ", word " << w;
        }
    }
}

// Small segments and ranges, so that short lists cross every boundary of the sieve: patterns
// that restart mid-segment, multiples of large primes that fall in the next segment, the last word
// cut short, ranges ending mid-list, whichever thread takes them.
class SieveOnThreads : public testing::TestWithParam<unsigned> {
protected:
    void SetUp() override {
        tuning_.sieveCandidatesPerThread = 1000;
        tuning_.forcedThreads = GetParam();
        tuning_.threadLimit = GetParam();
    }
    void TearDown() override { setListTuning(ListTuning{}); }
    ListTuning tuning_;
};

TEST_P(SieveOnThreads, ShortListsAreTheModelsWhateverTheSegments) {
    // Primes; products of the small primes (each a pattern, or several sharing one); a power of
    // two; semiprimes of two primes near 2^8, of a prime below 64 and a large one (struck one
    // multiple at a time), and of two primes with a product above the candidates.
    const std::uint64_t cases[] = {1,      2,         3,           61,          997,
                                   65521,  100003,    30030,       510510,      9699690,
                                   262144, 251 * 257, 59 * 100003, 1009 * 1013, 2 * 150001};
    for (const std::uint32_t segmentWords : {1U, 3U, 64U, 4096U}) {
        tuning_.segmentWords = segmentWords;
        setListTuning(tuning_);
        for (const std::uint64_t n : cases) {
            expectListOfModel(n);
        }
    }
}

TEST_P(SieveOnThreads, WholeRangesAreTheModelsAtTheirEnds) {
    // Above 2^31, so up to the last candidate: above 2^63 with the primes to 47 (more than the
    // patterns can hold), every factor of 2^64 - 1, 2^32 + 5, and the largest candidate, a prime.
    tuning_.segmentWords = 4096;
    setListTuning(tuning_);
    for (const std::uint64_t n :
         {9838236521415862560ULL, 18446744073709551615ULL, 4294967301ULL, 2147483647ULL}) {
        expectListOfModel(n);
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, SieveOnThreads, testing::Values(1U, 2U, 3U, 8U),
                         [](const testing::TestParamInfo<unsigned>& threads) {
                             return std::to_string(threads.param) + "_threads";
                         });

} // namespace
} // namespace phi
