// The power under a memory budget between the least it needs and what its fastest squarings take:
// still exact, and formed within the budget; and each way of squaring within the bytes counted
// for it, on which the power's choice of a way relies. Each runs in a process of its own (a death
// test's child, started afresh), so that the budget's peak is its own and a block the budget
// refuses ends only that process.
#include "failure/fatal_failure.hpp"
#include "numtheory/power/big_int.hpp"
#include "numtheory/power/parallel_power.hpp"
#include "numtheory/power/power_size.hpp"
#include "numtheory/power/squaring/squarings.hpp"
#include "platform/memory/memory_budget.hpp"
#include "platform/memory/number_memory.hpp"
#include "power_test_support.hpp"

#if PHI_FLINT_FFT
#include "numtheory/power/squaring/flint_runtime.hpp"
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include <gmp.h>
#include <gtest/gtest.h>

namespace phi {
namespace {

// How much room the budget leaves the power, from the number its last squaring squares.
enum class Room {
    unlimited,
    // Enough, by the bytes counted for them, for GMP's squaring or FLINT's FFT on threads of the
    // whole number beside the number and 64 KiB of small blocks: one of them is taken.
    wholeSquaring,
    // Fifteen sixteenths of that: only the squaring in halves fits.
    halvesOnly,
};

struct Case {
    std::string name;
    std::uint64_t base;
    std::uint32_t exponent;
    unsigned threads;
    Room room;
};

void PrintTo(const Case& row, std::ostream* os) {
    *os << row.name;
}

// What the child reports when the budget refuses a block: the run would end there.
std::uint64_t budgetInForce = 0;

void reportRefusal(const Throwable& failure) {
    std::fprintf(stderr, "%s: a block was refused under a budget of %llu bytes\n",
                 std::string(failure.kindName()).c_str(),
                 static_cast<unsigned long long>(budgetInForce));
    std::_Exit(2);
}

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::_Exit(3);
}

// In the child: the power under `budget` (0 for none), against GMP's, with the budget's peak.
[[noreturn]] void formUnderBudget(const Case& row, std::uint64_t budget, std::size_t lastLimbs) {
    installFatalFailureHandler(reportRefusal);
    const BigInt countedFromHere(0); // GMP's blocks are counted by the budget from now on
    const Number base(row.base);
    Number ours;
    budgetInForce = budget;
    platform::MemoryLimits limits;
    if (budget != 0) {
        limits.addressSpace = budget;
    }
    platform::installMemoryBudget(limits);
    powerOnThreads(ours.value, base.value, row.exponent, row.threads);
    const std::uint64_t peak = platform::mostBudgetTaken();
    platform::installMemoryBudget(platform::MemoryLimits{});
    Number gmps;
    mpz_pow_ui(gmps.value, base.value, row.exponent);
    if (mpz_cmp(ours.value, gmps.value) != 0) {
        fail("not GMP's power: " + std::to_string(mpz_size(ours.value)) + " limbs, GMP's " +
             std::to_string(mpz_size(gmps.value)));
    }
    if (budget != 0 && peak > budget) {
        fail("the blocks took " + std::to_string(peak) + " bytes at once, beyond the budget");
    }
    // The last squaring holds the number and its square at once.
    if (peak < 3 * lastLimbs * sizeof(mp_limb_t)) {
        fail("the budget counted a peak of only " + std::to_string(peak) + " bytes");
    }
    std::_Exit(0);
}

class PowerUnderBudget : public testing::TestWithParam<Case> {
protected:
    // Forked, not run again from the start: under an emulator without binfmt the test binary
    // cannot execute itself, and ctest runs each test in a process of its own, with no thread
    // yet at the fork.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
};

TEST_P(PowerUnderBudget, IsExactAndWithinTheBudget) {
    const Case& row = GetParam();
    // The number the last squaring squares: the power of the odd part of the base to all but the
    // exponent's last bit.
    Number odd(row.base);
    mpz_tdiv_q_2exp(odd.value, odd.value, mpz_scan1(odd.value, 0));
    std::size_t lastLimbs = 0;
    {
        Number squared;
        mpz_pow_ui(squared.value, odd.value, row.exponent >> 1);
        lastLimbs = mpz_size(squared.value);
    }
    SmallPrimeSquaring unused; // GMP's squaring has no context
    const std::uint64_t whole = countedNumberBytes((lastLimbs + 1) * sizeof(mp_limb_t)) +
                                squaringBytes(SquaringWay::gmp, lastLimbs, row.threads, unused) +
                                (std::uint64_t{64} << 10);
    std::uint64_t budget = 0;
    if (row.room == Room::wholeSquaring) {
        budget = whole;
    } else if (row.room == Room::halvesOnly) {
        budget = whole / 16 * 15;
    }
    const std::uint64_t least = leastPowerWorkBytes(mpz_sizeinbase(odd.value, 2), row.exponent);
    ASSERT_TRUE(budget == 0 || budget > least) << "the budget is below the power's least need";
    EXPECT_EXIT(formUnderBudget(row, budget, lastLimbs), testing::ExitedWithCode(0), "")
        << "a budget of " << budget << " bytes, the last squaring of " << lastLimbs << " limbs";
}

// Powers of some 4 to 16 MB, whose last squaring is one the memory decides: a 17-bit base on one
// thread; on four, to an odd exponent (a multiplication after the last squaring); a 33-bit base
// on three; and an even base on two, its factor of two put back as a shift.
std::vector<Case> cases() {
    const struct {
        const char* name;
        std::uint64_t base;
        std::uint32_t exponent;
        unsigned threads;
    } powers[] = {
        {"65537_8000000_on1", 65537, 8000000, 1},
        {"65537_2097153_on4", 65537, 2097153, 4},
        {"4294967311_1000001_on3", 4294967311U, 1000001, 3},
        {"18446744073709551614_1000000_on2", 18446744073709551614U, 1000000, 2},
    };
    const struct {
        const char* name;
        Room room;
    } rooms[] = {{"unlimited", Room::unlimited},
                 {"wholeSquaring", Room::wholeSquaring},
                 {"halvesOnly", Room::halvesOnly}};
    std::vector<Case> all;
    for (const auto& power : powers) {
        for (const auto& room : rooms) {
            all.push_back({std::string(power.name) + "_" + room.name, power.base, power.exponent,
                           power.threads, room.room});
        }
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Power, PowerUnderBudget, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& row) { return row.param.name; });

// What the blocks hold now, read from the room a large budget leaves. Taking all that room once
// leaves a peak beyond any other: only for a child that does not look at the peak.
std::uint64_t heldBytes() {
    constexpr std::uint64_t large = std::uint64_t{1} << 62;
    platform::MemoryLimits limits;
    limits.addressSpace = large;
    platform::installMemoryBudget(limits);
    const std::uint64_t room = platform::takeBudgetUpTo(0, large);
    platform::returnBudget(room);
    return large - room;
}

struct WayCase {
    SquaringWay way;
    const char* wayName;
    std::size_t limbs;
    unsigned threads;
};

void PrintTo(const WayCase& row, std::ostream* os) {
    *os << row.wayName << " of " << row.limbs << " limbs on " << row.threads << " threads";
}

// In the child: the squaring under a budget of what the blocks hold beside exactly the bytes
// squaringBytes counts for it, which the power relies on when it takes that way.
[[noreturn]] void squareWithinItsCount(const WayCase& row) {
    installFatalFailureHandler(reportRefusal);
    const BigInt countedFromHere(0);
    Number value;
    gmp_randstate_t random;
    gmp_randinit_default(random);
    mpz_urandomb(value.value, random, row.limbs * GMP_NUMB_BITS);
    mpz_setbit(value.value, row.limbs * GMP_NUMB_BITS - 1);
    gmp_randclear(random);
    SmallPrimeSquaring smallPrimes;
    const std::uint64_t bytes = squaringBytes(row.way, row.limbs, row.threads, smallPrimes);
    if (bytes == 0) {
        fail("no bytes are counted for this squaring: the way does not take it");
    }
    budgetInForce = heldBytes() + bytes;
    platform::MemoryLimits limits;
    limits.addressSpace = budgetInForce;
    platform::installMemoryBudget(limits);
    Squaring squaring{row.way, value.value, &smallPrimes};
#if PHI_FLINT_FFT
    withMultiplicationThreads(row.threads, square, &squaring);
#else
    square(&squaring);
#endif
    std::_Exit(0);
}

class SquaringWithinItsCount : public testing::TestWithParam<WayCase> {
protected:
    // Forked, not run again from the start: under an emulator without binfmt the test binary
    // cannot execute itself, and ctest runs each test in a process of its own, with no thread
    // yet at the fork.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
};

// The ways the power weighs by their bytes, at sizes where it weighs them; the squaring in halves
// by GMP is taken without asking and counted at its least.
TEST_P(SquaringWithinItsCount, TakesNoMoreThanTheBytesCountedForIt) {
    const WayCase& row = GetParam();
    if (const char* why = missingSquaringWay(row.way)) {
        GTEST_SKIP() << why;
    }
    EXPECT_EXIT(squareWithinItsCount(row), testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(
    Power, SquaringWithinItsCount,
    testing::Values(WayCase{SquaringWay::gmp, "gmp", 32768, 1},
                    WayCase{SquaringWay::gmp, "gmp", 1000000, 1},
                    WayCase{SquaringWay::flintOnThreads, "flintOnThreads", 262144, 4},
                    WayCase{SquaringWay::flintOnThreads, "flintOnThreads", 1000000, 4},
                    WayCase{SquaringWay::smallPrimes, "smallPrimes", 65536, 1},
                    WayCase{SquaringWay::smallPrimes, "smallPrimes", 262144, 4},
                    WayCase{SquaringWay::smallPrimesInHalves, "smallPrimesInHalves", 65536, 1},
                    WayCase{SquaringWay::smallPrimesInHalves, "smallPrimesInHalves", 262144, 4}),
    [](const testing::TestParamInfo<WayCase>& row) {
        return std::string(row.param.wayName) + "_" + std::to_string(row.param.limbs) + "_on" +
               std::to_string(row.param.threads);
    });

} // namespace
} // namespace phi
