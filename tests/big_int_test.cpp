// BigInt: exact construction, power, remainder and decimal text.
#include "failure/throwable.hpp"
#include "numtheory/big_int.hpp"
#include "numtheory/power_limit.hpp"

#include <climits>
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

// GMP's limit where its long has 32 bits (32-bit Linux, 64-bit Windows) and where it has 64: the
// check accepts every power up to a few limbs below the limit, and none beyond it.
TEST(BigInt, ThePowerLimitIsGmpsWithinAFewLimbs) {
    const std::uint64_t limbBits = sizeof(mp_limb_t) * 8;
    const std::uint64_t expected =
        sizeof(long) == 4 ? (std::uint64_t{1} << 31) - limbBits // LONG_MAX bits, whole limbs
                          : std::uint64_t{INT_MAX} * limbBits;  // INT_MAX limbs
    ASSERT_EQ(powerLimitBits(), expected);
    for (const std::uint64_t baseBits : {2U, 26U, 33U, 64U}) {
        // The largest exponent accepted, by bisection.
        std::uint64_t accepted = 1;
        std::uint64_t refused = std::uint64_t{1} << 32;
        while (refused - accepted > 1) {
            const std::uint64_t middle = accepted + (refused - accepted) / 2;
            (powerWithinLimit(baseBits, static_cast<std::uint32_t>(middle)) ? accepted : refused) =
                middle;
        }
        SCOPED_TRACE(baseBits);
        EXPECT_LE(baseBits * accepted, expected);
        if (refused < std::uint64_t{1} << 32) {
            EXPECT_GT(baseBits * refused + 16 * limbBits, expected);
            // Refused with its text before any work: formed, it would fill gigabytes.
            const BigInt base((std::uint64_t{1} << (baseBits - 1)) | 1U);
            try {
                static_cast<void>(base.power(static_cast<std::uint32_t>(refused)));
                ADD_FAILURE() << "a power beyond the limit was formed";
            } catch (const Error& failure) {
                EXPECT_EQ(failure.message(),
                          "Power too large for the big-integer library: a " +
                              std::to_string(baseBits) + "-bit base to the power " +
                              std::to_string(refused) + " exceeds its limit of " +
                              std::to_string(expected) + " bits");
            }
        }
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
