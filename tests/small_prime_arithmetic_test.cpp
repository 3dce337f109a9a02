// The single-limb arithmetic that FLINT's small-prime FFT calls (numtheory/power/
// small_prime_arithmetic.cpp), against GMP: primality, quadratic non-residues, primitive roots,
// gcd with inverse, preinverses and powers modulo a limb. Declared here as FLINT declares them,
// so that a signature that drifted from FLINT's shows up as a wrong answer.
#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gmp.h>
#include <gtest/gtest.h>

extern "C" {
// FLINT's nmod_t: the modulus, its preinverse and its normalisation, passed by value.
struct FlintModulus {
    mp_limb_t n;
    mp_limb_t ninv;
    mp_limb_t norm;
};
int n_is_prime(mp_limb_t n);
mp_limb_t n_quadratic_nonresidue(mp_limb_t n);
mp_limb_t n_primitive_root_prime(mp_limb_t p);
mp_limb_t n_gcdinv(mp_limb_t* s, mp_limb_t x, mp_limb_t y);
mp_limb_t n_preinvert_limb_prenorm(mp_limb_t n);
mp_limb_t n_preinvert_limb(mp_limb_t n);
mp_limb_t n_powmod2_ui_preinv(mp_limb_t a, mp_limb_t exp, mp_limb_t n, mp_limb_t ninv);
mp_limb_t nmod_pow_ui(mp_limb_t a, mp_limb_t exp, FlintModulus mod);
}

namespace {

static_assert(sizeof(mp_limb_t) == 8 && sizeof(unsigned long) == 8,
              "the small-prime FFT is built for 64-bit limbs only");

using Limb = mp_limb_t;
// Two limbs, for the products the references check.
__extension__ typedef unsigned __int128 Wide;
constexpr Limb top = Limb{1} << 63;
constexpr Limb largest = std::numeric_limits<Limb>::max();

// An mpz for a test's duration.
struct Mpz {
    Mpz() { mpz_init(value); }
    explicit Mpz(Limb from) { mpz_init_set_ui(value, from); }
    ~Mpz() { mpz_clear(value); }
    Mpz(const Mpz&) = delete;
    Mpz& operator=(const Mpz&) = delete;
    Limb limb() const { return mpz_get_ui(value); }
    mpz_t value;
};

bool gmpSaysPrime(Limb n) {
    const Mpz number(n);
    return mpz_probab_prime_p(number.value, 40) != 0;
}

// The distinct prime factors of n by trial division up to the square root of what is left, which
// the numbers the tables below choose reach quickly: what remains is 1 or prime.
std::vector<Limb> primeFactors(Limb n) {
    std::vector<Limb> factors;
    Mpz rest(n);
    for (unsigned long q = 2; q < (1UL << 24) && mpz_cmp_ui(rest.value, q * q) >= 0; ++q) {
        if (mpz_divisible_ui_p(rest.value, q) != 0) {
            factors.push_back(q);
            while (mpz_divisible_ui_p(rest.value, q) != 0) {
                mpz_divexact_ui(rest.value, rest.value, q);
            }
        }
    }
    if (mpz_cmp_ui(rest.value, 1) > 0) {
        EXPECT_NE(mpz_probab_prime_p(rest.value, 40), 0) << n << " is not factored";
        factors.push_back(rest.limb());
    }
    return factors;
}

// The primes c 2^40 + 1 of 50 bits up to the FFT's first prime, largest first: the eight primes
// the FFT's context takes, each the next below the one before of the form it needs, are among
// them.
const std::vector<Limb>& fftPrimes() {
    static const std::vector<Limb> primes = [] {
        constexpr Limb first = 0x0003f00000000001;
        std::vector<Limb> found;
        for (Limb candidate = first; candidate > Limb{1} << 49; candidate -= Limb{1} << 40) {
            if (gmpSaysPrime(candidate)) {
                found.push_back(candidate);
            }
        }
        return found;
    }();
    return primes;
}

// The largest prime c 2^40 + 1 below `bound`: p - 1 has no factor beyond 2^24 but 2.
Limb largestFftLikePrimeBelow(Limb bound) {
    const Limb step = Limb{1} << 40;
    for (Limb candidate = (bound - 1) / step * step + 1; candidate > step; candidate -= step) {
        if (candidate < bound && gmpSaysPrime(candidate)) {
            return candidate;
        }
    }
    return 0;
}

// Carmichael numbers (6k + 1)(12k + 1)(18k + 1) with all three factors prime, the largest of that
// form below 2^64: composites that pass Fermat's test to every base prime to them.
std::vector<Limb> largeCarmichaelNumbers(std::size_t count) {
    std::vector<Limb> found;
    for (Limb k = 242347; k > 0 && found.size() < count; --k) {
        const Limb a = 6 * k + 1;
        const Limb b = 12 * k + 1;
        const Limb c = 18 * k + 1;
        const Wide product = static_cast<Wide>(a) * b * c;
        if (product <= largest && gmpSaysPrime(a) && gmpSaysPrime(b) && gmpSaysPrime(c)) {
            found.push_back(static_cast<Limb>(product));
        }
    }
    return found;
}

// Composites that a Miller-Rabin test with too few bases, or a Fermat test, takes for primes.
struct Composite {
    Limb n;
    const char* kind;
};

const Composite composites[] = {
    {0, "zero"},
    {1, "one"},
    {4, "the least square"},
    {2047, "strong pseudoprime to 2"},
    {3277, "strong pseudoprime to 2"},
    {4033, "strong pseudoprime to 2"},
    {1373653, "strong pseudoprime to 2, 3"},
    {25326001, "strong pseudoprime to 2, 3, 5"},
    {3215031751, "strong pseudoprime to 2, 3, 5, 7"},
    {2152302898747, "strong pseudoprime to the primes up to 11"},
    {3474749660383, "strong pseudoprime to the primes up to 13"},
    {341550071728321, "strong pseudoprime to the primes up to 17"},
    {3825123056546413051U, "strong pseudoprime to the primes up to 23"},
    {561, "Carmichael number"},
    {1105, "Carmichael number"},
    {1729, "Carmichael number"},
    {41041, "Carmichael number"},
    {825265, "Carmichael number"},
    {321197185, "Carmichael number"},
    {5394826801, "Carmichael number"},
    {232250619601, "Carmichael number"},
    {9746347772161, "Carmichael number"},
    {Limb{4294967291} * 4294967291, "square of a prime near 2^32"},
    {Limb{4294967291} * 4294967279, "product of two primes near 2^32"},
    {Limb{4294967311} * 4294967291, "product of primes on both sides of 2^32"},
    {largest, "2^64 - 1"},
};

// The composites above and the largest Carmichael numbers of Chernick's form; a few primes; and
// every number near 2^32, the FFT's primes (2^50), 2^62, 2^63 and 2^64.
TEST(SmallPrimeArithmetic, TellsPrimesFromCompositesAsGmpDoes) {
    for (const Composite& composite : composites) {
        ASSERT_FALSE(gmpSaysPrime(composite.n)) << composite.n;
        EXPECT_EQ(n_is_prime(composite.n), 0) << composite.n << ", " << composite.kind;
    }
    const std::vector<Limb> carmichaels = largeCarmichaelNumbers(3);
    ASSERT_EQ(carmichaels.size(), 3U);
    for (const Limb n : carmichaels) {
        ASSERT_FALSE(gmpSaysPrime(n)) << n;
        EXPECT_EQ(n_is_prime(n), 0) << n << ", a Carmichael number near 2^64";
    }
    for (const Limb p : {Limb{2}, Limb{3}, Limb{5}, Limb{37}, Limb{41}, Limb{4294967291},
                         Limb{2305843009213693951}, Limb{18446744073709551557U}}) {
        ASSERT_TRUE(gmpSaysPrime(p)) << p << " is in the table of primes";
        EXPECT_EQ(n_is_prime(p), 1) << p;
    }
    const Limb windows[] = {(Limb{1} << 32) - 600,
                            (Limb{1} << 50) - 600,
                            Limb{0x0003f00000000001} - 600,
                            (Limb{1} << 62) - 600,
                            top - 600,
                            top,
                            largest - 1199};
    for (const Limb start : windows) {
        for (Limb n = start; n - start < 1200; ++n) {
            EXPECT_EQ(n_is_prime(n), gmpSaysPrime(n) ? 1 : 0) << n;
        }
    }
}

// Small primes with a large least primitive root, primes whose p - 1 has many factors (2^31 - 1,
// 2^61 - 1), the FFT's primes and primes of their form near 2^62, 2^63 and 2^64: the root's order
// is p - 1, so no (p-1)/q-th power of it is 1 for a prime q dividing p - 1.
TEST(SmallPrimeArithmetic, ThePrimitiveRootHasOrderPMinusOne) {
    std::vector<Limb> primes = {
        2, 3, 5, 7, 17, 191, 409, 5881, 65537, 2147483647, 71761, 110881, 2305843009213693951};
    for (const Limb bound : {Limb{1} << 62, top, largest}) {
        primes.push_back(largestFftLikePrimeBelow(bound));
    }
    ASSERT_GE(fftPrimes().size(), 8U);
    primes.insert(primes.end(), fftPrimes().begin(), fftPrimes().end());
    for (const Limb p : primes) {
        ASSERT_TRUE(gmpSaysPrime(p)) << p;
        const Limb g = n_primitive_root_prime(p);
        ASSERT_GT(g, 0U) << p;
        ASSERT_LT(g, p) << p;
        const Mpz root(g);
        const Mpz modulus(p);
        Mpz power;
        for (const Limb q : primeFactors(p - 1)) {
            const Mpz exponent((p - 1) / q);
            mpz_powm(power.value, root.value, exponent.value, modulus.value);
            EXPECT_NE(mpz_cmp_ui(power.value, 1), 0)
                << g << " has order dividing (p-1)/" << q << " modulo " << p;
        }
    }
}

// Odd primes and odd composites that are not squares.
TEST(SmallPrimeArithmetic, TheNonResidueHasJacobiSymbolMinusOne) {
    std::vector<Limb> moduli = {3,
                                5,
                                7,
                                17,
                                23,
                                71,
                                311,
                                1559,
                                10559,
                                422231,
                                2305843009213693951,
                                18446744073709551557U,
                                15,
                                21,
                                561,
                                3825123056546413051U,
                                Limb{4294967291} * 4294967279,
                                largest};
    moduli.insert(moduli.end(), fftPrimes().begin(), fftPrimes().end());
    for (const Limb n : moduli) {
        const Mpz modulus(n);
        ASSERT_EQ(mpz_perfect_square_p(modulus.value), 0) << n;
        const Limb a = n_quadratic_nonresidue(n);
        ASSERT_LT(a, n) << n;
        const Mpz residue(a);
        EXPECT_EQ(mpz_jacobi(residue.value, modulus.value), -1) << a << " modulo " << n;
    }
}

void expectGcdInverse(Limb x, Limb y) {
    Limb s = largest;
    const Limb g = n_gcdinv(&s, x, y);
    const Mpz a(x);
    const Mpz b(y);
    Mpz gcd;
    mpz_gcd(gcd.value, a.value, b.value);
    EXPECT_EQ(g, gcd.limb()) << "gcd(" << x << ", " << y << ")";
    EXPECT_LT(s, y) << x << ", " << y;
    EXPECT_EQ(static_cast<Wide>(s) * x % y, g % y)
        << s << " * " << x << " is not the gcd modulo " << y;
    // Prime to each other, s is the one inverse.
    Mpz inverse;
    if (y > 1 && mpz_invert(inverse.value, a.value, b.value) != 0) {
        EXPECT_EQ(s, inverse.limb()) << x << "^-1 modulo " << y;
    }
}

// Pairs prime to each other and not, x = 0, the largest limbs, consecutive Fibonacci numbers (the
// longest Euclid below 2^64), and random pairs of 64 and of 32 bits.
TEST(SmallPrimeArithmetic, GcdInverseGivesTheGcdAndItsCofactor) {
    const Limb pairs[][2] = {{0, 1},
                             {0, 2},
                             {0, 1000},
                             {0, largest},
                             {1, 2},
                             {3, 7},
                             {6, 9},
                             {12, 18},
                             {17, 17 * 19},
                             {top, largest},
                             {Limb{1} << 62, top},
                             {largest - 1, largest},
                             {18446744073709551556U, 18446744073709551557U},
                             {7540113804746346429U, 12200160415121876738U},
                             {Limb{4294967291} * 65537, Limb{4294967291} * 4294967279}};
    for (const auto& pair : pairs) {
        expectGcdInverse(pair[0], pair[1]);
    }
    std::mt19937_64 random(20270103);
    for (int i = 0; i < 3000; ++i) {
        const Limb y = (i % 2 == 0 ? random() : random() >> 32) | 2;
        // Every third pair shares a factor: both are multiples of it.
        const Limb factor = i % 3 == 0 ? (random() >> 40) % (y / 2) + 1 : 1;
        const Limb multiple = y / factor * factor;
        expectGcdInverse(random() % (multiple / factor) * factor, multiple);
    }
}

// floor((2^128 - 1) / n) - 2^64, by GMP.
Limb preinverseByGmp(Limb normalized) {
    Mpz quotient;
    mpz_ui_pow_ui(quotient.value, 2, 128);
    mpz_sub_ui(quotient.value, quotient.value, 1);
    mpz_tdiv_q_ui(quotient.value, quotient.value, normalized);
    mpz_tdiv_r_2exp(quotient.value, quotient.value, 64);
    return quotient.limb();
}

TEST(SmallPrimeArithmetic, ThePreinverseIsTheQuotientOfTheLargestTwoLimbs) {
    std::vector<Limb> values = {
        1, 2, 3, 5, 65537, 4294967291, top - 1, top, top + 1, largest - 58, largest - 1, largest};
    values.insert(values.end(), fftPrimes().begin(), fftPrimes().end());
    std::mt19937_64 random(2027);
    for (int i = 0; i < 200; ++i) {
        values.push_back((random() >> (i % 64)) | 1);
    }
    for (const Limb n : values) {
        const Limb normalized = n << std::countl_zero(n);
        EXPECT_EQ(n_preinvert_limb(n), preinverseByGmp(normalized)) << n;
        if (n >= top) {
            EXPECT_EQ(n_preinvert_limb_prenorm(n), preinverseByGmp(n)) << n;
        }
    }
}

// Both powers with a modulus as FLINT passes it: its preinverse and normalisation alongside.
TEST(SmallPrimeArithmetic, PowersModuloALimbAreGmps) {
    std::vector<Limb> moduli = {
        2,      3, 7, 65537, 4294967311, (Limb{1} << 50) - 1, top, top + 1, 18446744073709551557U,
        largest};
    moduli.insert(moduli.end(), fftPrimes().begin(), fftPrimes().begin() + 3);
    std::mt19937_64 random(31);
    for (const Limb n : moduli) {
        const FlintModulus mod{n, preinverseByGmp(n << std::countl_zero(n)),
                               static_cast<Limb>(std::countl_zero(n))};
        const Limb bases[] = {0, 1, 2 % n, n - 1, random() % n, random() % n};
        const Limb exponents[] = {0, 1, 2, 3, n - 1, (Limb{1} << 32) + 1, largest, random()};
        for (const Limb a : bases) {
            for (const Limb e : exponents) {
                const Mpz base(a);
                const Mpz exponent(e);
                const Mpz modulus(n);
                Mpz power;
                mpz_powm(power.value, base.value, exponent.value, modulus.value);
                EXPECT_EQ(n_powmod2_ui_preinv(a, e, n, mod.ninv), power.limb())
                    << a << "^" << e << " mod " << n;
                EXPECT_EQ(nmod_pow_ui(a, e, mod), power.limb()) << a << "^" << e << " mod " << n;
            }
        }
    }
}

} // namespace
