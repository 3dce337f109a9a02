// RisingDecimal against std::to_string at every power of ten, every multiple of 10^8 and the top
// of its range, reached afresh, by small rises and by whole decades.
#include "convert/rising_decimal.hpp"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace phi {
namespace {

constexpr std::uint64_t largest = 4294967295U;

std::string written(const RisingDecimal& text) {
    char target[RisingDecimal::bytesTouched];
    const std::size_t size = text.write(target);
    return {target, size};
}

std::string expectedWrite(std::uint64_t value) {
    return ", " + std::to_string(value);
}

// Where the text changes its length or the digits above the lower eight: each power of ten and
// multiple of 10^8 up to the largest value, and the largest value itself.
std::vector<std::uint64_t> edges() {
    std::vector<std::uint64_t> result;
    for (std::uint64_t power = 10; power <= largest; power *= 10) {
        result.push_back(power);
    }
    for (std::uint64_t multiple = 200000000; multiple <= largest; multiple += 100000000) {
        result.push_back(multiple);
    }
    result.push_back(largest);
    return result;
}

TEST(RisingDecimal, WritesAValueTakenAfreshAroundEveryEdge) {
    for (const std::uint64_t edge : edges()) {
        for (std::uint64_t value = edge - 2; value <= edge + 2 && value <= largest; ++value) {
            const RisingDecimal text(static_cast<std::uint32_t>(value));
            EXPECT_EQ(written(text), expectedWrite(value));
            char digits[RisingDecimal::longestWrite];
            EXPECT_EQ(text.digits(digits), std::to_string(value));
        }
    }
    EXPECT_EQ(written(RisingDecimal(0)), ", 0");
}

// Rises of every size the fast way takes and one it does not, from below each edge to above it,
// one value at a time and by each step.
TEST(RisingDecimal, RisesAcrossEveryEdge) {
    for (const std::uint64_t edge : edges()) {
        for (const std::uint64_t step : {1U, 2U, 9U, 10U, 11U, 99U, 100U, 101U, 12345U}) {
            const std::uint64_t start = edge > 3 * step ? edge - 3 * step - 1 : 0;
            RisingDecimal text(static_cast<std::uint32_t>(start));
            for (std::uint64_t value = start + step; value <= edge + 3 * step && value <= largest;
                 value += step) {
                text.rise(static_cast<std::uint32_t>(value));
                ASSERT_EQ(written(text), expectedWrite(value)) << "step " << step;
                ASSERT_EQ(text.value(), value);
            }
        }
    }
}

TEST(RisingDecimal, RisingToItsOwnValueKeepsIt) {
    RisingDecimal text(99999999);
    text.rise(99999999);
    EXPECT_EQ(written(text), ", 99999999");
}

// Every decade near an edge: either its nine texts, exactly, or nothing stored at all.
TEST(RisingDecimal, WritesTheRestOfADecadeOrNothing) {
    for (const std::uint64_t edge : edges()) {
        const std::uint64_t start = edge > 70 ? edge / 10 * 10 - 60 : 10;
        RisingDecimal text(static_cast<std::uint32_t>(start - 1));
        for (std::uint64_t value = start; value <= edge + 30 && value <= largest; value += 10) {
            text.rise(static_cast<std::uint32_t>(value));
            RisingDecimal decade = text;
            char target[RisingDecimal::decadeBytesTouched];
            std::memset(target, '#', sizeof target);
            const std::size_t size = decade.writeRestOfDecade(target);
            if (size == 0) {
                EXPECT_EQ(std::string(target, sizeof target),
                          std::string(RisingDecimal::decadeBytesTouched, '#'));
                EXPECT_EQ(decade.value(), value);
                continue;
            }
            std::string expected;
            for (std::uint64_t next = value + 1; next <= value + 9; ++next) {
                expected += expectedWrite(next);
            }
            ASSERT_EQ(std::string(target, size), expected) << "from " << value;
            ASSERT_EQ(decade.value(), value + 9);
            if (value + 10 <= largest) {
                decade.rise(static_cast<std::uint32_t>(value + 10));
                EXPECT_EQ(written(decade), expectedWrite(value + 10));
            }
        }
    }
}

// A decade well inside one length is written the fast way, so the test above sees both ways.
TEST(RisingDecimal, TakesADecadeInsideOneLengthAtOnce) {
    RisingDecimal text(1230);
    char target[RisingDecimal::decadeBytesTouched];
    EXPECT_EQ(text.writeRestOfDecade(target), 9 * std::string(", 1231").size());
}

TEST(RisingDecimal, FollowsRandomRisingRuns) {
    std::mt19937_64 random(1224);
    for (int run = 0; run < 200; ++run) {
        std::uint64_t value = random() % largest;
        RisingDecimal text(static_cast<std::uint32_t>(value));
        for (int step = 0; step < 2000; ++step) {
            const std::uint64_t rise = random() % (random() % 2 == 0 ? 12 : 1000);
            if (value + rise > largest) {
                break;
            }
            value += rise;
            text.rise(static_cast<std::uint32_t>(value));
            ASSERT_EQ(written(text), expectedWrite(value));
        }
    }
}

} // namespace
} // namespace phi
