// The whole list up to the last candidate, 2147483647, as the program builds it (8 GiB): its
// length and last entry against counts formed independently, from the factorisation of n.
#include "coprime_count_reference.hpp"
#include "numtheory/coprime_kernels.hpp"
#include "numtheory/coprimes_up_to.hpp"
#include "numtheory/gcd.hpp"
#include "numtheory/parallel_coprime_scan.hpp"

#include <cstdint>

#include <gtest/gtest.h>

namespace phi {
namespace {

using testing_support::countCoprimeUpTo;
using testing_support::lastCoprimeUpTo;

constexpr std::uint64_t lastCandidate = 2147483647;

class CandidateCap : public testing::TestWithParam<std::uint64_t> {};

TEST_P(CandidateCap, TheListEndsAtTheRightValueWithTheRightLength) {
    const std::uint64_t n = GetParam();
    const std::uint64_t limit = std::min(n, lastCandidate);
    const CoprimeList list = coprimesUpTo(n);
    ASSERT_EQ(list.length(), countCoprimeUpTo(n, limit));
    const auto elements = list.elements();
    EXPECT_EQ(static_cast<std::uint64_t>(elements.back()), lastCoprimeUpTo(n, limit));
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
