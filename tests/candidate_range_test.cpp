// The whole candidate range up to 2147483647 in little memory: where the scan stops for every n,
// and the count of the whole scan, made block by block into one reused list, against the count
// by inclusion and exclusion.
#include "coprime_count_reference.hpp"
#include "numtheory/coprime_kernels.hpp"
#include "numtheory/coprimes_up_to.hpp"
#include "numtheory/gcd.hpp"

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

// Scans 1 .. lastCandidateFor(n) with the kernel the program uses, in blocks of 2^24 candidates,
// keeping only the count, the last entry and a check that each block rises and is coprime to n.
class WholeRange : public testing::TestWithParam<std::uint64_t> {};

TEST_P(WholeRange, TheBlockwiseCountAndLastEntryMatchInclusionAndExclusion) {
    const std::uint64_t n = GetParam();
    const std::uint32_t last = lastCandidateFor(n);
    const CoprimeScan scan = fastestCoprimeKernel().scan;
    constexpr std::uint32_t blockSize = std::uint32_t{1} << 24;
    CoprimeList block;
    std::uint64_t count = 0;
    std::int32_t previous = 0;
    for (std::uint32_t first = 1;; first += blockSize) {
        const std::uint32_t blockLast = last - first < blockSize ? last : first + blockSize - 1;
        block.clear();
        scan(n, first, blockLast, block);
        const auto elements = block.elements();
        count += elements.size();
        for (std::size_t i = 0; i < elements.size(); ++i) {
            ASSERT_LT(previous, elements[i]) << "block from " << first;
            previous = elements[i];
            if (i % 997 == 0) {
                ASSERT_EQ(gcd(static_cast<std::uint64_t>(elements[i]), n), 1U) << elements[i];
            }
        }
        if (blockLast == last) {
            break;
        }
    }
    EXPECT_EQ(count, countCoprimeUpTo(n, last));
    EXPECT_EQ(static_cast<std::uint64_t>(previous), lastCoprimeUpTo(n, last));
}

INSTANTIATE_TEST_SUITE_P(
    UpToTheCap, WholeRange,
    testing::Values(2147483647U,            // prime: every candidate but itself
                    9838236521415862560U)); // 2^5 * 3 * 5 * ... * 47, above 2^63

} // namespace
} // namespace phi
