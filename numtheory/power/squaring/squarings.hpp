// The ways the power squares a big number, each with the memory it takes, so that the power can
// take the fastest one the memory budget has room for.
#pragma once

#include "numtheory/power/squaring/small_prime_square.hpp"

#include <cstddef>
#include <cstdint>

#include <gmp.h>

namespace phi {

enum class SquaringWay {
    smallPrimes,         // FLINT 3's small-prime FFT, the whole number at once
    smallPrimesInHalves, // the same on each half, a third squaring for their product
    flintOnThreads,      // FLINT's Schönhage-Strassen FFT on the multiplication threads
    gmp,                 // GMP's squaring
    gmpInHalves,         // GMP's on each half, their product in two pieces
};

/// value = value^2 the given way: the square is formed apart and then takes value's place.
/// Memory is taken as by GMP: refused, it ends the run as OutOfMemoryError.
void squareBy(SquaringWay way, mpz_ptr value, SmallPrimeSquaring& smallPrimes);

/// The most bytes squaring a number of `limbs` limbs the given way (on `threads` threads) takes
/// at once beyond the number itself, its square included; for gmpInHalves (whose parts GMP sizes
/// itself) what it takes at least. For smallPrimes and smallPrimesInHalves, 0 where the small-prime
/// FFT does not take that size.
std::uint64_t squaringBytes(SquaringWay way, std::size_t limbs, unsigned threads,
                            SmallPrimeSquaring& smallPrimes);

/// The least squaring, in limbs, that is squared in halves where memory is short: below it GMP's
/// squaring takes little scratch beside the square.
inline constexpr std::size_t leanSquaringLimbs = std::size_t{1} << 15;

/// The least memory a squaring of `limbs` limbs (at least leanSquaringLimbs) takes here beyond
/// the number, the leanest way: its square, and the product of its high half by a quarter
/// beside GMP's scratch for it, at least as large as the number again (measured: some 5.4 to 5.5
/// times the number beyond it).
constexpr std::uint64_t leastSquaringBytes(std::uint64_t limbs) {
    return (2 + 2) * limbs * sizeof(mp_limb_t);
}

} // namespace phi
