// Each of the power's ways of squaring gives GMP's square exactly, on one thread and on several,
// for numbers whose halves make the carries and zero limbs the ways in halves must get right.
#include "numtheory/power/squaring/squarings.hpp"
#include "power_test_support.hpp"

#if PHI_FLINT_FFT
#include "numtheory/power/squaring/flint_runtime.hpp"
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gmp.h>
#include <gtest/gtest.h>

namespace phi {
namespace {

constexpr mp_limb_t ones = ~mp_limb_t{0};

// A number of n limbs (its top one not zero) in one of the shapes below; h = n / 2 limbs make its
// low half b, the rest its high half a, as the ways in halves split it.
using Fill = void (*)(std::vector<mp_limb_t>& limbs, std::mt19937_64& random);

void randomLimbs(std::vector<mp_limb_t>& limbs, std::mt19937_64& random) {
    for (mp_limb_t& limb : limbs) {
        limb = static_cast<mp_limb_t>(random());
    }
    limbs.back() |= 1;
}

struct Shape {
    const char* name;
    Fill fill;
};

const Shape shapes[] = {
    {"random", randomLimbs},
    // a + b carries out of every limb, and each product is as large as its size allows.
    {"all ones",
     [](std::vector<mp_limb_t>& limbs, std::mt19937_64&) { limbs.assign(limbs.size(), ones); }},
    // b = 0: its square and its products are all zeros.
    {"low half zero",
     [](std::vector<mp_limb_t>& limbs, std::mt19937_64& random) {
         randomLimbs(limbs, random);
         std::fill(limbs.begin(), limbs.begin() + static_cast<std::ptrdiff_t>(limbs.size() / 2), 0);
     }},
    // b's top limbs are zero under a non-zero limb of a: b^2 and 2ab are shorter than their room.
    {"low half's top limbs zero",
     [](std::vector<mp_limb_t>& limbs, std::mt19937_64& random) {
         randomLimbs(limbs, random);
         const std::size_t h = limbs.size() / 2;
         limbs[h - 1] = 0;
         if (h >= 2) {
             limbs[h - 2] = 0;
         }
         limbs[h] |= 1;
     }},
    // a = B^(high - 1): a's limbs are zero below its top one.
    {"high half zero below its top limb",
     [](std::vector<mp_limb_t>& limbs, std::mt19937_64& random) {
         randomLimbs(limbs, random);
         std::fill(limbs.begin() + static_cast<std::ptrdiff_t>(limbs.size() / 2), limbs.end(), 0);
         limbs.back() = 1;
     }},
    // a all ones and b = 1: a + b is exactly a power of the limb base.
    {"halves summing to a power of the base",
     [](std::vector<mp_limb_t>& limbs, std::mt19937_64&) {
         const std::size_t h = limbs.size() / 2;
         std::fill(limbs.begin(), limbs.begin() + static_cast<std::ptrdiff_t>(h), 0);
         std::fill(limbs.begin() + static_cast<std::ptrdiff_t>(h), limbs.end(), ones);
         limbs[0] = 1;
     }},
    // Only the lowest and the top limb set: every middle limb of the square is zero.
    {"only its ends",
     [](std::vector<mp_limb_t>& limbs, std::mt19937_64&) {
         limbs.assign(limbs.size(), 0);
         limbs.front() = 1;
         limbs.back() = 1;
     }},
};

struct Case {
    SquaringWay way;
    const char* wayName;
    std::size_t limbs;
};

void PrintTo(const Case& row, std::ostream* os) {
    *os << row.wayName << " of " << row.limbs << " limbs";
}

class SquaringWays : public testing::TestWithParam<Case> {};

// The sizes each way is taken for, and odd ones (halves differing by a limb) beside even ones.
TEST_P(SquaringWays, GiveExactlyGmpsSquare) {
    const Case& row = GetParam();
    if (const char* why = missingSquaringWay(row.way)) {
        GTEST_SKIP() << why;
    }
    std::vector<unsigned> threadCounts{1};
    if (PHI_FLINT_FFT != 0) {
        threadCounts.push_back(4); // without FLINT there are no multiplication threads
    }
    SmallPrimeSquaring smallPrimes;
    std::mt19937_64 random(row.limbs);
    for (const Shape& shape : shapes) {
        std::vector<mp_limb_t> limbs(row.limbs);
        shape.fill(limbs, random);
        for (const unsigned threads : threadCounts) {
            Number ours;
            mpz_import(ours.value, limbs.size(), -1, sizeof(mp_limb_t), 0, 0, limbs.data());
            ASSERT_EQ(mpz_size(ours.value), row.limbs) << shape.name;
            Number gmps;
            mpz_mul(gmps.value, ours.value, ours.value);
            Squaring squaring{row.way, ours.value, &smallPrimes};
#if PHI_FLINT_FFT
            withMultiplicationThreads(threads, square, &squaring);
#else
            square(&squaring);
#endif
            EXPECT_EQ(mpz_cmp(ours.value, gmps.value), 0)
                << shape.name << " on " << threads << " threads: " << mpz_size(ours.value)
                << " limbs, GMP's " << mpz_size(gmps.value);
        }
    }
}

std::vector<Case> cases() {
    const struct {
        SquaringWay way;
        const char* name;
        std::vector<std::size_t> sizes;
    } ways[] = {
        {SquaringWay::gmp, "gmp", {2, 3, 65, 4097}},
        {SquaringWay::flintOnThreads, "flintOnThreads", {64, 65, 500, 501, 4097, 32769, 150001}},
        {SquaringWay::smallPrimes, "smallPrimes", {4096, 4097, 12289, 65537}},
        {SquaringWay::smallPrimesInHalves, "smallPrimesInHalves", {8192, 8193, 12289, 65537}},
        {SquaringWay::gmpInHalves, "gmpInHalves", {32768, 32769, 40001, 100001}},
    };
    std::vector<Case> all;
    for (const auto& way : ways) {
        for (const std::size_t limbs : way.sizes) {
            all.push_back({way.way, way.name, limbs});
        }
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Power, SquaringWays, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& row) {
                             return std::string(row.param.wayName) + "_" +
                                    std::to_string(row.param.limbs);
                         });

} // namespace
} // namespace phi
