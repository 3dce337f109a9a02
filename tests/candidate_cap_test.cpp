// The whole list up to the last candidate, 2147483647, as the program builds it (8 GiB): its
// length and last entry against counts formed independently, from the factorisation of n.
#include "coprime_count_reference.hpp"
#include "numtheory/coprimes_up_to.hpp"
#include "numtheory/gcd.hpp"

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

INSTANTIATE_TEST_SUITE_P(
    WholeScan, CandidateCap,
    testing::Values(2147483647U,            // prime: every candidate but itself
                    9838236521415862560U)); // 2^5 * 3 * 5 * ... * 47, above 2^63

} // namespace
} // namespace phi
