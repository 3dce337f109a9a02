// The power with its big squarings on threads: the same number as GMP's mpz_pow_ui.
#include "numtheory/power/parallel_power.hpp"
#include "power_test_support.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace phi {
namespace {

// Restores the measured thresholds whatever a test set.
class ParallelPower : public testing::Test {
protected:
    void TearDown() override { setThreadedSquaringLimbs(0); }
};

// Bases of every shape the residue check can pass: two and a power of two (their squarings are
// a shift), small odd ones, the largest 32-bit one, one above 2^32, and 2^64 - 2, the largest x
// can be.
const std::vector<std::uint64_t> bases{2,           std::uint64_t{1} << 40, 3, 65537, 4294967295U,
                                       4294967311U, 18446744073709551614U};

// The exponent whose power of `base` has about `bits` bits.
std::uint32_t exponentFor(std::uint64_t base, std::uint64_t bits) {
    Number number(base);
    return static_cast<std::uint32_t>(bits / mpz_sizeinbase(number.value, 2));
}

std::string differs(const Number& ours, const Number& gmps) {
    return "sizes " + std::to_string(mpz_size(ours.value)) + " and " +
           std::to_string(mpz_size(gmps.value)) + " limbs";
}

void expectPowersAsGmps(std::size_t threshold, const std::vector<std::uint64_t>& powerBits) {
    setThreadedSquaringLimbs(threshold);
    for (const std::uint64_t base : bases) {
        for (const std::uint64_t bits : powerBits) {
            // Odd and even exponents: the last step squares, or squares and multiplies.
            for (const std::uint32_t exponent :
                 {exponentFor(base, bits), exponentFor(base, bits) | 1U}) {
                Number x(base);
                Number gmps;
                mpz_pow_ui(gmps.value, x.value, exponent);
                for (const unsigned threads : {1U, 2U, 3U, 16U}) {
                    Number ours;
                    powerOnThreads(ours.value, x.value, exponent, threads);
                    EXPECT_EQ(mpz_cmp(ours.value, gmps.value), 0)
                        << base << "^" << exponent << " on " << threads << " threads, threshold "
                        << threshold << " limbs: " << differs(ours, gmps);
                }
            }
        }
    }
}

// A small threshold puts the squarings of small powers on both of its sides, and FLINT's
// transform in its one-thread form (with its split and recombination on threads).
TEST_F(ParallelPower, SmallPowersAcrossTheThresholdAreGmps) {
    expectPowersAsGmps(64, {3000, 20000, 90000});
}

// Powers whose last squarings take FLINT's transform in its threaded form (from some 8 Mbit),
// with the earlier ones below the threshold.
TEST_F(ParallelPower, PowersWhoseSquaringsRunOnThreadsAreGmps) {
    expectPowersAsGmps(std::size_t{1} << 15, {6000000, 10000000});
}

TEST_F(ParallelPower, TheTrivialPowersAreGmps) {
    setThreadedSquaringLimbs(64);
    for (const std::uint64_t base : {0U, 1U, 7U}) {
        for (const std::uint32_t exponent : {0U, 1U, 2U, 4294967295U}) {
            if (base > 1 && exponent > 2) {
                continue;
            }
            Number x(base);
            Number gmps;
            Number ours;
            mpz_pow_ui(gmps.value, x.value, exponent);
            powerOnThreads(ours.value, x.value, exponent, 16);
            EXPECT_EQ(mpz_cmp(ours.value, gmps.value), 0) << base << "^" << exponent;
        }
    }
}

} // namespace
} // namespace phi
