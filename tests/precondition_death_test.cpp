// The preconditions of the fast paths, asserted in debug builds: a caller that breaks one stops
// there instead of corrupting the list or the text it forms.
#include "numtheory/list/coprime_sieve.hpp"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace phi {
namespace {

class BrokenPrecondition : public testing::Test {
protected:
    void SetUp() override {
#ifdef NDEBUG
        GTEST_SKIP() << "assertions are compiled out of this build";
#endif
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

TEST_F(BrokenPrecondition, SievingPastTheBitmapStops) {
    const CoprimeSieve sieve(distinctPrimeFactors(30), 1000);
    std::vector<std::uint64_t> words(1000 / 64 + 2);
    EXPECT_DEATH(sieve.fill(words.data(), 0, words.size(), 4), "first \\+ count");
    EXPECT_DEATH(sieve.fill(words.data(), 0, 4, 0), "segmentWords");
}

} // namespace
} // namespace phi
