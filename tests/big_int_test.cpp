// BigInt: exact construction, power, remainder and decimal text.
#include "failure/throwable.hpp"
#include "numtheory/power/big_int.hpp"
#include "numtheory/power/power_bits.hpp"
#include "numtheory/power/power_limit.hpp"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

#include <gmp.h>
#include <gtest/gtest.h>

namespace phi {
namespace {

TEST(BigInt, ConstructsEveryUnsigned64ValueExactlyAndPositive) {
    EXPECT_EQ(BigInt(0).decimalText(), "0");
    EXPECT_EQ(BigInt(4294967295U).decimalText(), "4294967295");
    EXPECT_EQ(BigInt(4294967296U).decimalText(), "4294967296");
    EXPECT_EQ(BigInt(9223372036854775808U).decimalText(), "9223372036854775808");
    EXPECT_EQ(BigInt(UINT64_MAX).decimalText(), "18446744073709551615");
}

TEST(BigInt, PowerIsExactAndInFull) {
    EXPECT_EQ(BigInt(0).power(1).decimalText(), "0");
    EXPECT_EQ(BigInt(0).power(4294967295U).decimalText(), "0");
    EXPECT_EQ(BigInt(1).power(4294967295U).decimalText(), "1");
    EXPECT_EQ(BigInt(UINT64_MAX).power(1).decimalText(), "18446744073709551615");
    EXPECT_EQ(BigInt(UINT64_MAX).power(2).decimalText(), "340282366920938463426481119284349108225");
    EXPECT_EQ(BigInt(3).power(100).decimalText(),
              "515377520732011331036461129765621272702107522001");
    EXPECT_EQ(BigInt(10).power(60).decimalText(), "1" + std::string(60, '0'));
    EXPECT_EQ(BigInt(12).power(24).decimalText(), "79496847203390844133441536"); // 87 bits
}

TEST(BigInt, RemainderLiesBetweenZeroAndTheModulus) {
    EXPECT_EQ(BigInt(12).power(24).remainder(BigInt(35)).decimalText(), "1");
    EXPECT_EQ(BigInt(10).power(60).remainder(BigInt(1000)).decimalText(), "0");
    EXPECT_EQ(BigInt(1).remainder(BigInt(1)).decimalText(), "0");
    EXPECT_EQ(BigInt(0).remainder(BigInt(7)).decimalText(), "0");
    EXPECT_EQ(BigInt(5).remainder(BigInt(UINT64_MAX)).decimalText(), "5");
    EXPECT_EQ(BigInt(UINT64_MAX).power(3).remainder(BigInt(18446744073709551557U)).decimalText(),
              "195112"); // (2^64 - 1) = 58 mod p, and 58^3 = 195112
}

TEST(BigInt, APowerBeyondTheLibrarysLimitIsRefusedBeforeAnyWork) {
    try {
        const BigInt tooLarge = BigInt(UINT64_MAX).power(2147483647U);
        ADD_FAILURE() << "a power of " << tooLarge.decimalText().size() << " digits was formed";
    } catch (const Exception&) {
        ADD_FAILURE() << "the refusal must not be recoverable";
    } catch (const Error& failure) {
        EXPECT_EQ(failure.kindName(), "Error");
        EXPECT_NE(failure.message().find("too large"), std::string::npos) << failure.message();
    }
}

// The power's size, found without forming it, against the size of the power GMP forms: small
// and large bases, odd and even ones, and powers just below a power of two ((2^32 - 1)^(2^17) and
// (2^64 - 1)^(2^17) are a hair below 2^(32 * 2^17) and 2^(64 * 2^17)).
TEST(BigInt, APowersSizeIsFoundExactlyWithoutFormingIt) {
    const std::uint64_t bases[] = {2,
                                   3,
                                   10,
                                   12,
                                   65537,
                                   4294967295U,
                                   4294967297U,
                                   (std::uint64_t{3} << 40),
                                   9223372036854775807U,
                                   18446744073709551557U,
                                   18446744073709551615U};
    const std::uint32_t exponents[] = {1, 2, 3, 1000, 65537, 99999, 1U << 17};
    for (const std::uint64_t base : bases) {
        mpz_t number;
        mpz_init_set_ui(number, static_cast<unsigned long>(base >> 32));
        mpz_mul_2exp(number, number, 32);
        mpz_add_ui(number, number, static_cast<unsigned long>(base & 0xFFFFFFFFU));
        for (const std::uint32_t exponent : exponents) {
            mpz_t power;
            mpz_init(power);
            mpz_pow_ui(power, number, exponent);
            EXPECT_EQ(exactPowerBits(base, exponent), mpz_sizeinbase(power, 2))
                << base << "^" << exponent;
            mpz_clear(power);
        }
        mpz_clear(number);
    }
}

// GMP's limit where its long has 32 bits (32-bit Linux, 64-bit Windows) and where it has 64, less
// the few limbs that forming a power takes beyond its size: the check accepts exactly the powers
// whose size, floor(e * log2(x)) + 1 bits, is within it, and refuses the others with its text
// before any work.
TEST(BigInt, ThePowerLimitIsGmpsLessAFewLimbsAndHoldsForThePowersRealSize) {
    const std::uint64_t limbBits = sizeof(mp_limb_t) * 8;
    const std::uint64_t libraryLimit =
        sizeof(long) == 4 ? (std::uint64_t{1} << 31) - limbBits // LONG_MAX bits, whole limbs
                          : std::uint64_t{INT_MAX} * limbBits;  // INT_MAX limbs
    const std::uint64_t expected = libraryLimit - 8 * limbBits;
    ASSERT_EQ(powerLimitBits(), expected);
    const std::uint64_t bases[] = {
        2, 3, 4, 67108863, 4294967297U, 9223372036854775809U, 18446744073709551615U};
    for (const std::uint64_t base : bases) {
        // The largest exponent accepted, by bisection.
        std::uint64_t accepted = 1;
        std::uint64_t refused = std::uint64_t{1} << 32;
        while (refused - accepted > 1) {
            const std::uint64_t middle = accepted + (refused - accepted) / 2;
            (powerWithinLimit(base, static_cast<std::uint32_t>(middle)) ? accepted : refused) =
                middle;
        }
        SCOPED_TRACE(base);
        // accepted * log2(x) < limit <= (accepted + 1) * log2(x), within the rounding of a double
        const double log2Base = std::log2(static_cast<double>(base));
        const auto limit = static_cast<double>(expected);
        EXPECT_LT(static_cast<double>(accepted) * log2Base, limit + 1e-3);
        if (refused < std::uint64_t{1} << 32) {
            EXPECT_GT(static_cast<double>(refused) * log2Base, limit - 1e-3);
            try {
                static_cast<void>(BigInt(base).power(static_cast<std::uint32_t>(refused)));
                ADD_FAILURE() << "a power beyond the limit was formed";
            } catch (const Error& failure) {
                EXPECT_EQ(failure.message(),
                          "Power too large for the big-integer library: a " +
                              std::to_string(std::bit_width(base)) + "-bit base to the power " +
                              std::to_string(refused) + " exceeds its limit of " +
                              std::to_string(expected) + " bits");
            }
        }
    }
    // A power of two has e * k + 1 bits exactly: the last one within the limit is accepted.
    EXPECT_TRUE(powerWithinLimit(
        2, static_cast<std::uint32_t>(std::min<std::uint64_t>(expected - 1, UINT32_MAX))));
    if (expected - 1 < UINT32_MAX) {
        EXPECT_FALSE(powerWithinLimit(2, static_cast<std::uint32_t>(expected)));
    }
}

TEST(BigInt, MovesLeaveAUsableValue) {
    BigInt a(41);
    BigInt b(std::move(a));
    BigInt c(1);
    c = std::move(b);
    EXPECT_EQ(c.power(2).decimalText(), "1681");
}

} // namespace
} // namespace phi
