// The AVX2 kernel's double-precision remainder against n % k, at the edges of its range and on
// random pairs.
#include "numtheory/avx2_remainders.hpp"
#include "numtheory/coprime_kernels.hpp"

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#if defined(__x86_64__) && defined(__GNUC__)

namespace phi {
namespace {

using Lanes = std::array<std::uint32_t, 4>;

PHI_AVX2 Lanes remaindersOf(std::uint64_t n, const Lanes& k) {
    const Remainders remainders(n);
    const __m128i r =
        remainders.of(_mm256_setr_pd(static_cast<double>(k[0]), static_cast<double>(k[1]),
                                     static_cast<double>(k[2]), static_cast<double>(k[3])));
    Lanes result;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(result.data()), r);
    return result;
}

bool processorRunsAvx2() {
    const auto kernels = runnableCoprimeKernels();
    return std::any_of(kernels.begin(), kernels.end(),
                       [](const CoprimeKernel& kernel) { return kernel.name == "avx2"; });
}

constexpr std::uint64_t largest = ~std::uint64_t{0};

// The largest n the remainder takes for this k: below 2^51 * k, and below 2^64.
std::uint64_t largestFor(std::uint32_t k) {
    return k >= 8192 ? largest : (std::uint64_t{k} << 51) - 1;
}

void expectRemainder(std::uint64_t n, const Lanes& k) {
    const Lanes actual = remaindersOf(n, k);
    for (std::size_t lane = 0; lane < 4; ++lane) {
        ASSERT_EQ(actual[lane], n % k[lane]) << "n = " << n << ", k = " << k[lane];
    }
}

void expectRemainder(std::uint64_t n, std::uint32_t k) {
    expectRemainder(n, Lanes{k, k, k, k});
}

class Avx2Remainder : public testing::Test {
protected:
    void SetUp() override {
        if (!processorRunsAvx2()) {
            GTEST_SKIP() << "this processor lacks AVX2 or FMA";
        }
    }
};

// Divisors at both ends of the range and around the 8192 above which every n < 2^64 is taken,
// each with the dividends where fl(n) or the quotient round across a multiple of k: the last
// multiples below the largest n and the first above 2^53 and 2^63, one below and one above each,
// and small n.
TEST_F(Avx2Remainder, MatchesTheRemainderAtTheEdges) {
    const std::vector<std::uint32_t> divisors{1,
                                              2,
                                              3,
                                              7,
                                              10,
                                              8191,
                                              8192,
                                              8193,
                                              65535,
                                              65536,
                                              1000003,
                                              1U << 30,
                                              (1U << 30) + 1,
                                              2147483645,
                                              2147483646,
                                              2147483647,
                                              4294967295U / 3,
                                              3037000493U / 2};
    for (const std::uint32_t k : divisors) {
        const std::uint64_t top = largestFor(k);
        std::vector<std::uint64_t> dividends{0,
                                             1,
                                             k - 1U,
                                             k,
                                             std::uint64_t{k} + 1,
                                             2 * std::uint64_t{k} - 1,
                                             top,
                                             top - 1,
                                             std::uint64_t{1} << 53,
                                             (std::uint64_t{1} << 53) + 1,
                                             (std::uint64_t{1} << 53) - 1};
        std::vector<std::uint64_t> multiples;
        for (std::uint64_t steps = 0; steps < 64; ++steps) {
            multiples.push_back((top / k - steps) * k);
            // Just above a power of two the doubles' spacing is widest against the quotient's,
            // which is where fl(n) falls short of a multiple far enough to lower the quotient.
            for (const std::uint64_t power : {std::uint64_t{1} << 53, std::uint64_t{1} << 63}) {
                multiples.push_back((power / k + 1 + steps) * k);
            }
        }
        for (const std::uint64_t multiple : multiples) {
            for (const std::uint64_t n : {multiple - 1, multiple, multiple + 1}) {
                dividends.push_back(n);
            }
        }
        for (const std::uint64_t n : dividends) {
            if (n <= top) {
                expectRemainder(n, k);
            }
        }
    }
}

// Dividends of every size with divisors of every size, four different divisors at once, so that
// the lanes are seen to be independent.
TEST_F(Avx2Remainder, MatchesTheRemainderOnRandomPairs) {
    std::mt19937_64 random(20261224);
    for (int round = 0; round < 500000; ++round) {
        Lanes k;
        std::uint32_t smallest = ~std::uint32_t{0};
        for (std::uint32_t& divisor : k) {
            const auto bits = static_cast<unsigned>(random() % 31) + 1;
            divisor = static_cast<std::uint32_t>(random() >> (64 - bits)) | 1U << (bits - 1);
            smallest = std::min(smallest, divisor);
        }
        std::uint64_t n = random() >> (random() % 4 == 0 ? random() % 64 : 0);
        n = std::min(n, largestFor(smallest));
        expectRemainder(n, k);
    }
}

} // namespace
} // namespace phi

#endif
