// Every coprime kernel this processor can run, against gcd itself, candidate by candidate.
#include "numtheory/coprime_kernels.hpp"
#include "numtheory/gcd.hpp"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace phi {
namespace {

constexpr std::uint64_t lastCandidate = 2147483647;

} // namespace

void PrintTo(const CoprimeKernel& kernel, std::ostream* os) {
    *os << kernel.name;
}

namespace {

std::vector<std::int32_t> expectedCoprimes(std::uint64_t n, std::uint32_t first,
                                           std::uint32_t last) {
    std::vector<std::int32_t> expected;
    for (std::uint64_t k = first; k <= last; ++k) {
        if (gcd(k, n) == 1) {
            expected.push_back(static_cast<std::int32_t>(k));
        }
    }
    return expected;
}

// Scans the window into a list that already holds an entry, so that appending after existing
// entries is covered too.
void expectKernelAgrees(const CoprimeKernel& kernel, std::uint64_t n, std::uint32_t first,
                        std::uint32_t last) {
    CoprimeList list;
    list.append(-1);
    kernel.scan(n, first, last, list);
    std::vector<std::int32_t> expected{-1};
    const std::vector<std::int32_t> window = expectedCoprimes(n, first, last);
    expected.insert(expected.end(), window.begin(), window.end());
    const std::vector<std::int32_t> actual(list.elements().begin(), list.elements().end());
    ASSERT_EQ(actual.size(), expected.size())
        << kernel.name << " n=" << n << " [" << first << ", " << last << "]";
    const auto mismatch = std::mismatch(actual.begin(), actual.end(), expected.begin());
    ASSERT_TRUE(mismatch.first == actual.end())
        << kernel.name << " n=" << n << " [" << first << ", " << last << "] differs at "
        << (mismatch.first - actual.begin()) << ": " << *mismatch.first << " instead of "
        << *mismatch.second;
}

// Windows at the start (the first candidates, where the vector kernel hands over to the portable
// one at 8192), one of ragged size in the middle, and the last candidates before min(n, 2^31 - 1).
void expectKernelAgreesOnWindows(const CoprimeKernel& kernel, std::uint64_t n) {
    const auto last = static_cast<std::uint32_t>(std::min(n, lastCandidate));
    constexpr std::uint32_t width = 12000;
    expectKernelAgrees(kernel, n, 1, std::min(last, width));
    if (last > 3 * width) {
        const std::uint32_t middle = last / 2 + 5;
        expectKernelAgrees(kernel, n, middle, middle + width + 3);
        expectKernelAgrees(kernel, n, last - width + 1, last);
    }
}

std::string kernelName(const testing::TestParamInfo<CoprimeKernel>& info) {
    return std::string(info.param.name);
}

class Kernel : public testing::TestWithParam<CoprimeKernel> {};

TEST_P(Kernel, AgreesWithGcdOnBoundaryValuesOfN) {
    const std::uint64_t cases[] = {
        1,
        2,
        7,
        8191,
        8192,
        8193,
        8200,
        20011,
        223092870, // 2 * 3 * 5 * ... * 23
        100000007, // prime
        2147483646,
        2147483647,                        // prime, the last candidate itself
        2147483648,                        // 2^31
        4294967295,                        // 2^32 - 1
        4294967296,                        // 2^32
        4294967297,                        // 2^32 + 1 = 641 * 6700417
        9007199254740991,                  // 2^53 - 1: the last integer every double holds
        9007199254740993,                  // 2^53 + 1: the first one rounded
        614889782588491410,                // 2 * 3 * ... * 47
        9223372036854775807,               // 2^63 - 1
        9223372036854775808U,              // 2^63
        9223372036854775809U,              // 2^63 + 1
        18446744073709551557U,             // the largest prime below 2^64
        18446744073709551614U,             // 2^64 - 2
        18446744073709551615U,             // 2^64 - 1 = 3 * 5 * 17 * 257 * 641 * 65537 * 6700417
        18446744056529682436U,             // (2^32 - 2)^2: rounds up to 2^64 as a double
        2147483647ULL * 8589934583ULL,     // multiples of the last candidate near 2^64 ...
        2147483647ULL * 8589934583ULL - 1, // ... and their neighbours, where n mod k is k - 1
        2147483647ULL * 8589934583ULL + 1, // or 1
        2147483629ULL * 2147483587ULL * 3, // two primes just below 2^31, times 3
    };
    for (const std::uint64_t n : cases) {
        expectKernelAgreesOnWindows(GetParam(), n);
    }
}

TEST_P(Kernel, AgreesWithGcdOnRandomN) {
    std::mt19937_64 random(5);
    for (int i = 0; i < 24; ++i) {
        // Full 64-bit values, values at or above 2^63, and values below 2^32.
        std::uint64_t n = random();
        if (i % 3 == 1) {
            n |= std::uint64_t{1} << 63;
        } else if (i % 3 == 2) {
            n >>= 32;
        }
        const auto last = static_cast<std::uint32_t>(std::min(n, lastCandidate));
        const auto first = static_cast<std::uint32_t>(random() % last) + 1;
        expectKernelAgrees(GetParam(), n, first, std::min(last, first + 5000));
        expectKernelAgreesOnWindows(GetParam(), n);
    }
}

TEST_P(Kernel, ScansTheRemainderExactlyAtEachMultipleOfALargeCandidate) {
    // n = q * k + r for k near 2^31 and q near 2^33: the remainder's edges 0, 1, k - 1 and k - 2,
    // where an estimated quotient off by one would show.
    for (const std::uint64_t k : {2147483647ULL, 2147483646ULL, 2147475457ULL, 1073741827ULL}) {
        const std::uint64_t q = 18446744073709551615ULL / k;
        for (const std::uint64_t n :
             {q * k, q * k + 1, q * k - 1, q * k - 2, (q - 1) * k + k - 1}) {
            expectKernelAgrees(GetParam(), n, static_cast<std::uint32_t>(k - 64),
                               static_cast<std::uint32_t>(k));
        }
    }
    // And for small candidates, just above the vector kernel's first one.
    for (const std::uint64_t k : {8192ULL, 8193ULL, 8199ULL, 12289ULL}) {
        const std::uint64_t q = 18446744073709551615ULL / k;
        for (const std::uint64_t n : {q * k, q * k + 1, q * k - 1}) {
            expectKernelAgrees(GetParam(), n, static_cast<std::uint32_t>(k),
                               static_cast<std::uint32_t>(k + 40));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Runnable, Kernel,
                         testing::ValuesIn(runnableCoprimeKernels().begin(),
                                           runnableCoprimeKernels().end()),
                         kernelName);

TEST(Kernels, ThePortableOneIsAlwaysThereAndTheFastestIsTheLast) {
    const auto kernels = runnableCoprimeKernels();
    ASSERT_FALSE(kernels.empty());
    EXPECT_EQ(kernels.front().name, "portable");
    EXPECT_EQ(&fastestCoprimeKernel(), &kernels.back());
}

} // namespace
} // namespace phi
