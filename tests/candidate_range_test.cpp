// The whole candidate range up to 2147483647: where the list stops for every n, and the list of
// the whole range (256 MiB) against the count by inclusion and exclusion.
#include "coprime_count_reference.hpp"
#include "numtheory/coprimes_up_to.hpp"
#include "numtheory/gcd.hpp"

#include <bit>
#include <cstdint>

#include <gtest/gtest.h>

namespace phi {
namespace {

using testing_support::countCoprimeUpTo;
using testing_support::lastCoprimeUpTo;

TEST(CandidateRange, TheLastCandidateIsNUpTo2147483647AndNoFurther) {
    const struct {
        std::uint64_t n;
        std::uint32_t last;
    } cases[] = {
        {0, 0},
        {1, 1},
        {2147483646, 2147483646},
        {2147483647, 2147483647},
        {2147483648, 2147483647},
        {4294967295, 2147483647},
        {4294967296, 2147483647}, // would wrap to 0 if cut to 32 bits
        {4294967296 + 5, 2147483647},
        {18446744073709551615U, 2147483647},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lastCandidateFor(c.n), c.last) << c.n;
    }
}

// The whole list as the program builds it: its bits counted, its last entry, and a sample of its
// entries checked with gcd.
class WholeRange : public testing::TestWithParam<std::uint64_t> {};

TEST_P(WholeRange, TheCountAndLastEntryMatchInclusionAndExclusion) {
    const std::uint64_t n = GetParam();
    const std::uint32_t last = lastCandidateFor(n);
    const CoprimeList list = coprimesUpTo(n);
    const auto words = list.words();
    std::uint64_t count = 0;
    for (const std::uint64_t word : words) {
        count += static_cast<std::uint64_t>(std::popcount(word));
    }
    EXPECT_EQ(count, countCoprimeUpTo(n, last));
    EXPECT_EQ(list.length(), count);
    std::size_t lastWord = words.size() - 1;
    while (words[lastWord] == 0) {
        --lastWord;
    }
    const std::uint64_t lastEntry =
        64 * lastWord + 63 - static_cast<std::uint64_t>(std::countl_zero(words[lastWord]));
    EXPECT_EQ(lastEntry, lastCoprimeUpTo(n, last));
    for (std::size_t w = 0; w < words.size(); w += 9973) {
        for (std::uint64_t bit = 0; bit < 64; ++bit) {
            const std::uint64_t k = 64 * w + bit;
            const bool kept = ((words[w] >> bit) & 1U) != 0;
            ASSERT_EQ(kept, k >= 1 && k <= last && gcd(k, n) == 1) << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    UpToTheCap, WholeRange,
    testing::Values(2147483647U,            // prime: every candidate but itself
                    9838236521415862560U)); // 2^5 * 3 * 5 * ... * 47, above 2^63

} // namespace
} // namespace phi
