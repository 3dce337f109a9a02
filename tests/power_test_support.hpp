// What the power's tests share: a GMP number that clears itself, why a way of squaring is missing
// from a build or a processor, and a squaring run as the power runs it.
#pragma once

#include "numtheory/power/squaring/small_prime_square.hpp"
#include "numtheory/power/squaring/squarings.hpp"

#include <cstdint>

#include <gmp.h>

namespace phi {

struct Number {
    Number() { mpz_init(value); }
    explicit Number(std::uint64_t from) {
        mpz_init(value);
        // From two halves: GMP's unsigned long is 32 bits on Windows.
        mpz_set_ui(value, static_cast<unsigned long>(from >> 32));
        mpz_mul_2exp(value, value, 32);
        mpz_add_ui(value, value, static_cast<unsigned long>(from & 0xFFFFFFFFU));
    }
    ~Number() { mpz_clear(value); }
    Number(const Number&) = delete;
    Number& operator=(const Number&) = delete;
    mpz_t value;
};

/// Why `way` cannot square here, for a test to skip with; nullptr where it can.
inline const char* missingSquaringWay(SquaringWay way) {
    const bool smallPrimes =
        way == SquaringWay::smallPrimes || way == SquaringWay::smallPrimesInHalves;
    if (smallPrimes && !smallPrimeSquaringAvailable()) {
        return "FLINT's small-prime FFT is not built here or the processor lacks its vectors";
    }
    if (way == SquaringWay::flintOnThreads && PHI_FLINT_FFT == 0) {
        return "FLINT's FFT is not built here";
    }
    return nullptr;
}

/// A squaring the given way, run where the power runs it: on the calling thread, with the
/// multiplication helpers of withMultiplicationThreads.
struct Squaring {
    SquaringWay way;
    mpz_ptr value;
    SmallPrimeSquaring* smallPrimes;
};

inline void square(void* context) {
    auto& squaring = *static_cast<Squaring*>(context);
    squareBy(squaring.way, squaring.value, *squaring.smallPrimes);
}

} // namespace phi
