// gcd on the whole unsigned 64-bit range, and the coprime list against an independent phi.
#include "numtheory/coprimes_up_to.hpp"
#include "numtheory/gcd.hpp"
#include "reference_totient.hpp"

#include <numeric>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace phi {
namespace {

// Checks gcd first against fixed answers and then against std::gcd, and goes on to test the lists
// that coprimesUpTo makes. Those are read by iteration and compared with literal lists, with an
// independent totient and with the separate count from coprimeCountFor. The last test builds a
// CoprimeList by hand through words() and complete(), to pin down its bit layout and what a move
// leaves behind.
struct GcdCase {
    std::uint64_t a, b, expected;
};

TEST(Gcd, HandlesZeroAndValuesAtOrAboveTwoToThe63) {
    const GcdCase cases[] = {
        {12, 0, 12},
        {0, 12, 12},
        {0, 0, 0},
        {1, UINT64_MAX, 1},
        {18446744073709551615U, 3, 3},
        {3, 18446744073709551615U, 3},
        {9223372036854775808U, 6, 2},
        {18446744073709551614U, 9223372036854775807U, 9223372036854775807U},
        {18446744073709551557U, 18446744073709551533U, 1}, // two primes just below 2^64
        {UINT64_MAX, UINT64_MAX, UINT64_MAX},
    };
    for (const GcdCase& c : cases) {
        // Both argument orders are tried, so a zero or a value above 2^63 is met on either side.
        EXPECT_EQ(gcd(c.a, c.b), c.expected) << c.a << ", " << c.b;
        EXPECT_EQ(gcd(c.b, c.a), c.expected) << c.b << ", " << c.a;
    }
}

TEST(Gcd, AgreesWithTheStandardLibraryOnRandomOperands) {
    std::mt19937_64 random(20261222);
    for (int i = 0; i < 20000; ++i) {
        // Mix full-width values with products sharing a factor, so results other than 1 occur.
        const std::uint64_t factor = random() % 1000 + 1;
        // The shift leaves 52 bits and the factor is at most 1000, so the product stays below 2^62
        // and cannot wrap, which would lose the shared factor. Both operands are such products
        // when i is odd and no multiple of 3.
        const std::uint64_t a = i % 2 == 0 ? random() : (random() >> 12) * factor;
        const std::uint64_t b = i % 3 == 0 ? random() : (random() >> 12) * factor;
        ASSERT_EQ(gcd(a, b), std::gcd(a, b)) << a << ", " << b;
    }
}

std::vector<std::int32_t> elementsOf(const CoprimeList& list) {
    std::vector<std::int32_t> elements;
    for (const std::uint32_t k : list) {
        elements.push_back(static_cast<std::int32_t>(k));
    }
    return elements;
}

TEST(CoprimesUpTo, SmallCases) {
    EXPECT_TRUE(elementsOf(coprimesUpTo(0)).empty());
    EXPECT_EQ(elementsOf(coprimesUpTo(1)), (std::vector<std::int32_t>{1}));
    EXPECT_EQ(elementsOf(coprimesUpTo(2)), (std::vector<std::int32_t>{1}));
    EXPECT_EQ(elementsOf(coprimesUpTo(10)), (std::vector<std::int32_t>{1, 3, 7, 9}));
    EXPECT_EQ(elementsOf(coprimesUpTo(36)),
              (std::vector<std::int32_t>{1, 5, 7, 11, 13, 17, 19, 23, 25, 29, 31, 35}));
}

TEST(CoprimesUpTo, LengthIsPhiAndElementsRiseAndAreCoprime) {
    for (std::uint64_t n = 1; n <= 3000; ++n) {
        const CoprimeList list = coprimesUpTo(n);
        ASSERT_EQ(list.length(), testing_support::referenceTotient(n)) << n;
        // Starting from 0 makes the first element at least 1, and the strict comparison rules out
        // repeats.
        std::uint32_t previous = 0;
        std::uint32_t count = 0;
        for (const std::uint32_t k : list) {
            ASSERT_GT(k, previous) << n;
            ASSERT_EQ(std::gcd(std::uint64_t{k}, n), 1U) << n << ", " << k;
            previous = k;
            ++count;
        }
        ASSERT_EQ(count, list.length()) << n;
    }
}

TEST(CoprimesUpTo, APrimeKeepsEveryCandidateBelowIt) {
    // Many segments of the sieve, and its last word cut short.
    const std::uint64_t prime = 1000003;
    const CoprimeList list = coprimesUpTo(prime);
    ASSERT_EQ(list.length(), prime - 1);
    std::uint32_t expected = 1;
    for (const std::uint32_t k : list) {
        ASSERT_EQ(k, expected++);
    }
    // The loop checks just the elements it is given, so this catches an iteration that stops
    // early: after 1000002 elements expected has risen from 1 to 1000003.
    EXPECT_EQ(expected, prime);
}

TEST(CoprimesUpTo, CountingGivesTheListsLength) {
    for (const std::uint64_t n :
         {0ULL, 1ULL, 10ULL, 30030ULL, 1000003ULL, 4294967296ULL, 18446744073709551615ULL}) {
        EXPECT_EQ(coprimeCountFor(n), coprimesUpTo(n).length()) << n;
    }
}

TEST(CoprimeList, IteratesOverEveryWordAndMovesWithoutCopying) {
    CoprimeList list(200);
    const std::vector<std::uint32_t> values = {1, 63, 64, 127, 128, 200};
    for (const std::uint32_t v : values) {
        // Candidate v is bit v % 64 of word v / 64: 63 is the top bit of word 0, 64 the lowest of
        // word 1, and 200 is bit 8 of word 3.
        list.words()[v / 64] |= std::uint64_t{1} << (v % 64);
    }
    list.complete(static_cast<std::uint32_t>(values.size()));
    EXPECT_EQ(std::vector<std::uint32_t>(list.begin(), list.end()), values);
    // Taken before the move, so that an equal address afterwards proves the storage changed hands
    // instead of being copied.
    const std::uint64_t* storage = list.words().data();
    CoprimeList moved(std::move(list));
    EXPECT_EQ(moved.words().data(), storage);
    EXPECT_EQ(moved.length(), values.size());
    EXPECT_EQ(list.length(), 0U); // NOLINT(bugprone-use-after-move): the source is left empty
    EXPECT_EQ(list.begin(), list.end());
    CoprimeList assigned(10);
    assigned = std::move(moved);
    EXPECT_EQ(assigned.words().data(), storage);
    // The sixth value, 200, lies past the 10 that assigned was built for, so the assignment must
    // replace its old extent too.
    EXPECT_EQ(*std::next(assigned.begin(), 5), 200U);
}

} // namespace
} // namespace phi
