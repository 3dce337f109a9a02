// The power under a memory budget between the least it needs and what its fastest squarings take:
// still exact, and formed within the budget. Each power is formed in a process of its own (a death
// test's child, started afresh), so that the budget's peak is its own and a block the budget
// refuses ends only that process.
#include "failure/fatal_failure.hpp"
#include "numtheory/power/big_int.hpp"
#include "numtheory/power/parallel_power.hpp"
#include "numtheory/power/power_size.hpp"
#include "numtheory/power/squarings.hpp"
#include "platform/memory/memory_budget.hpp"
#include "platform/memory/number_memory.hpp"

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

struct Number {
    Number() { mpz_init(value); }
    explicit Number(std::uint64_t from) {
        mpz_init(value);
        mpz_set_ui(value, static_cast<unsigned long>(from >> 32));
        mpz_mul_2exp(value, value, 32);
        mpz_add_ui(value, value, static_cast<unsigned long>(from & 0xFFFFFFFFU));
    }
    ~Number() { mpz_clear(value); }
    Number(const Number&) = delete;
    Number& operator=(const Number&) = delete;
    mpz_t value;
};

// How much room the budget leaves the power, from the number its last squaring squares.
enum class Room {
    unlimited,
    // Fifteen sixteenths of what GMP's squaring of the whole number is counted for beside the
    // number: only the squaring in halves fits.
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
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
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
    if (row.room == Room::halvesOnly) {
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
    } rooms[] = {{"unlimited", Room::unlimited}, {"halvesOnly", Room::halvesOnly}};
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

} // namespace
} // namespace phi
