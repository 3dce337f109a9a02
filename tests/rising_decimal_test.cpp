// RisingDecimal against std::to_string at every power of ten, every multiple of 10^8 and the top
// of its range, reached afresh, by small rises and by whole decades.
#include "console/rising_decimal.hpp"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace phi {
namespace {

constexpr std::uint64_t largest = 4294967295U;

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

template <FixedText Separator> struct After {
    static constexpr std::string_view separator = Separator.view();
    using Text = RisingDecimal<Separator>;
};

// Every test runs with the phi line's separator and with the longest one the text holds.
template <typename Separated> class RisingDecimalAfter : public testing::Test {
protected:
    using TextType = typename Separated::Text;

    static std::string expectedWrite(std::uint64_t value) {
        return std::string(Separated::separator) + std::to_string(value);
    }

    static std::string written(const TextType& text) {
        char target[TextType::bytesTouched];
        const std::size_t size = text.write(target);
        return {target, size};
    }
};

using Separators = testing::Types<After<", ">, After<"; ; ; ">>;
TYPED_TEST_SUITE(RisingDecimalAfter, Separators);

TYPED_TEST(RisingDecimalAfter, WritesAValueTakenAfreshAroundEveryEdge) {
    using Text = typename TestFixture::TextType;
    for (const std::uint64_t edge : edges()) {
        for (std::uint64_t value = edge - 2; value <= edge + 2 && value <= largest; ++value) {
            const Text text(static_cast<std::uint32_t>(value));
            EXPECT_EQ(this->written(text), this->expectedWrite(value));
            char digits[Text::longestWrite];
            EXPECT_EQ(text.digits(digits), std::to_string(value));
        }
    }
    EXPECT_EQ(this->written(Text(0)), this->expectedWrite(0));
}

// Rises of every size the fast way takes and one it does not, from below each edge to above it,
// one value at a time and by each step.
TYPED_TEST(RisingDecimalAfter, RisesAcrossEveryEdge) {
    using Text = typename TestFixture::TextType;
    for (const std::uint64_t edge : edges()) {
        for (const std::uint64_t step : {1U, 2U, 9U, 10U, 11U, 99U, 100U, 101U, 12345U}) {
            const std::uint64_t start = edge > 3 * step ? edge - 3 * step - 1 : 0;
            Text text(static_cast<std::uint32_t>(start));
            for (std::uint64_t value = start + step; value <= edge + 3 * step && value <= largest;
                 value += step) {
                text.rise(static_cast<std::uint32_t>(value));
                ASSERT_EQ(this->written(text), this->expectedWrite(value)) << "step " << step;
                ASSERT_EQ(text.value(), value);
            }
        }
    }
}

TYPED_TEST(RisingDecimalAfter, RisingToItsOwnValueKeepsIt) {
    using Text = typename TestFixture::TextType;
    Text text(99999999);
    text.rise(99999999);
    EXPECT_EQ(this->written(text), this->expectedWrite(99999999));
}

// Every decade near an edge: either its nine texts, exactly, or nothing stored at all.
TYPED_TEST(RisingDecimalAfter, WritesTheRestOfADecadeOrNothing) {
    using Text = typename TestFixture::TextType;
    for (const std::uint64_t edge : edges()) {
        const std::uint64_t start = edge > 70 ? edge / 10 * 10 - 60 : 10;
        Text text(static_cast<std::uint32_t>(start - 1));
        for (std::uint64_t value = start; value <= edge + 30 && value <= largest; value += 10) {
            text.rise(static_cast<std::uint32_t>(value));
            Text decade = text;
            char target[Text::decadeBytesTouched];
            std::memset(target, '#', sizeof target);
            const std::size_t size = decade.writeRestOfDecade(target);
            if (size == 0) {
                EXPECT_EQ(std::string(target, sizeof target),
                          std::string(Text::decadeBytesTouched, '#'));
                EXPECT_EQ(decade.value(), value);
                continue;
            }
            std::string expected;
            for (std::uint64_t next = value + 1; next <= value + 9; ++next) {
                expected += this->expectedWrite(next);
            }
            ASSERT_EQ(std::string(target, size), expected) << "from " << value;
            ASSERT_EQ(decade.value(), value + 9);
            if (value + 10 <= largest) {
                decade.rise(static_cast<std::uint32_t>(value + 10));
                EXPECT_EQ(this->written(decade), this->expectedWrite(value + 10));
            }
        }
    }
}

// A decade well inside one length is written the fast way, so the test above sees both ways.
TYPED_TEST(RisingDecimalAfter, TakesADecadeInsideOneLengthAtOnce) {
    using Text = typename TestFixture::TextType;
    Text text(1230);
    char target[Text::decadeBytesTouched];
    EXPECT_EQ(text.writeRestOfDecade(target), 9 * this->expectedWrite(1231).size());
}

TYPED_TEST(RisingDecimalAfter, FollowsRandomRisingRuns) {
    using Text = typename TestFixture::TextType;
    std::mt19937_64 random(1224);
    for (int run = 0; run < 200; ++run) {
        std::uint64_t value = random() % largest;
        Text text(static_cast<std::uint32_t>(value));
        for (int step = 0; step < 2000; ++step) {
            const std::uint64_t rise = random() % (random() % 2 == 0 ? 12 : 1000);
            if (value + rise > largest) {
                break;
            }
            value += rise;
            text.rise(static_cast<std::uint32_t>(value));
            ASSERT_EQ(this->written(text), this->expectedWrite(value));
        }
    }
}

} // namespace
} // namespace phi
