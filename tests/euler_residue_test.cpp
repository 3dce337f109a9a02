// eulerResidue against an independent computation: phi by factorisation, then modular
// exponentiation, never the code under test.
#include "failure/throwable.hpp"
#include "numtheory/euler_residue.hpp"
#include "reference_totient.hpp"
#include "table_texts.hpp"

#include <numeric>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace phi {
namespace {

// (a * b) mod m by doubling and adding, which needs no integer wider than 64 bits.
std::uint64_t productModulo(std::uint64_t a, std::uint64_t b, std::uint64_t modulus) {
    std::uint64_t product = 0;
    // Both a and product stay below modulus from here on, so modulus - a cannot wrap. The modulus
    // must not be zero.
    a %= modulus;
    for (; b != 0; b >>= 1) {
        if (b & 1U) {
            // Compares before adding because product + a could pass 2^64. With modulus 10, product
            // 7 and a 5, 7 >= 5 holds and 7 - 5 gives 2, which is 12 mod 10.
            product = product >= modulus - a ? product - (modulus - a) : product + a;
        }
        a = a >= modulus - a ? a - (modulus - a) : a + a;
    }
    return product;
}

std::uint64_t powerModulo(std::uint64_t base, std::uint64_t exponent, std::uint64_t modulus) {
    // Modulus 1 has to give 0 even for exponent 0, hence the reduction of the starting 1.
    std::uint64_t result = 1 % modulus;
    std::uint64_t square = base % modulus;
    // Takes the exponent's bits from the lowest up. For 3^4 mod 10 square goes 3, 9, 1, and the
    // one set bit multiplies the last of these into result, giving 1.
    for (; exponent != 0; exponent >>= 1) {
        if (exponent & 1U) {
            result = productModulo(result, square, modulus);
        }
        square = productModulo(square, square, modulus);
    }
    return result;
}

void expectResidue(std::uint64_t first, std::uint64_t second) {
    const std::uint64_t x = std::min(first, second);
    const std::uint64_t y = std::max(first, second);
    if (std::gcd(x, y) != 1) {
        try {
            eulerResidue(first, second);
            ADD_FAILURE() << first << ", " << second << " accepted";
        } catch (const Exception& failure) {
            EXPECT_EQ(failure.kindName(), "Exception");
            // The table's line for 4 and 6, with this pair's values.
            const std::string line = testing_support::tableLine("four_six");
            // The smaller value stands for 4 and the greater for 6, so the message must name the
            // ordered pair whichever way round it was passed.
            EXPECT_EQ(
                failure.message(),
                testing_support::replaced(testing_support::replaced(line, "6", std::to_string(y)),
                                          "4", std::to_string(x)));
        }
        return;
    }
    // The call gets the pair as given, while the expected power uses the smaller as base and the
    // greater as modulus. Here y is at least 1, since 0 and 0 have gcd 0 and returned above.
    EXPECT_EQ(eulerResidue(first, second).decimalText(),
              std::to_string(powerModulo(x, testing_support::referenceTotient(y), y)))
        << first << ", " << second;
}

TEST(EulerResidue, AgreesWithModularExponentiationOnRandomPairs) {
    std::mt19937_64 random(1729);
    for (int i = 0; i < 400; ++i) {
        const std::uint64_t modulusLimit = i % 20 == 0 ? 100000 : 1000;
        const std::uint64_t a = random() % modulusLimit;
        // Every third pair shares a factor on purpose, so refusals are well represented.
        const std::uint64_t b =
            i % 3 == 0 ? a * (random() % 5 + 1) % modulusLimit : random() % modulusLimit;
        // Reducing b can drop the shared factor, as when 501 is doubled to 1002 and becomes 2;
        // expectResidue decides by the gcd itself, so such a pair is checked as an accepted one.
        expectResidue(a, b);
    }
}

TEST(EulerResidue, OrdersThePairAndTestsTheOrderedValues) {
    // The pair 2, 1 shows the ordering: 1 modulo 2 leaves 1, where the unordered 2 modulo 1 would
    // leave 0. A zero is accepted just beside 1, because gcd(0, n) is n.
    const std::uint64_t pairs[][2] = {{10, 3},
                                      {3, 10},
                                      {1, 0},
                                      {0, 1},
                                      {2, 1},
                                      {1, 1},
                                      {0, 0},
                                      {5, 0},
                                      {7, 7},
                                      {18446744073709551615U, 0},
                                      {18446744073709551615U, 18446744073709551615U}};
    for (const auto& pair : pairs) {
        expectResidue(pair[0], pair[1]);
    }
}

} // namespace
} // namespace phi
