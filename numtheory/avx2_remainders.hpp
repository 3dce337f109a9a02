// n mod k for four k at once in double precision, for the AVX2 coprime kernel.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)

#include <cstdint>

#include <immintrin.h>

// Compiles a function for AVX2 through its target attribute, never through a command-line flag,
// so that no AVX2 code leaks into the rest of the program; such code runs only where
// runnableCoprimeKernels found the instructions.
#define PHI_AVX2 __attribute__((target("avx2,fma,bmi,bmi2,popcnt")))

namespace phi {

/// n mod k exactly, for 1 <= k < 2^31 and n < 2^51 * k (which every n < 2^64 meets once
/// k >= 8192), each k a whole number held as a double.
///
/// N = fl(n), the double nearest n, has |N - n| <= n * 2^-53, and the quotient's rounding adds
/// another factor (1 + e) with |e| <= 2^-53; so |fl(N / k) - n / k| <= (n / k) * 2^-52 * (1 +
/// 2^-53), and n / k < 2^51 makes that less than 0.51. The floor q of fl(N / k) is therefore
/// floor(n / k) - 1, floor(n / k) or floor(n / k) + 1, an integer below 2^52 and so a double
/// exactly; and n - q * k lies in [-k, 2k).
///
/// That remainder is formed without rounding: n = H + L with H = n with its low 32 bits cleared
/// and L = those bits, both exact doubles. The fused multiply-add rounds H - q * k only once, and
/// its exact value, (n - q * k) - L, is an integer of magnitude below 2k + 2^32 < 2^34, so it is
/// already a double; adding L gives an integer below 2^34 again, exact. One correction by k in
/// each direction then brings the remainder into [0, k), where it fits a 32-bit lane.
struct Remainders {
    __m256d approximate; // fl(n)
    __m256d high;        // H
    __m256d low;         // L

    PHI_AVX2 explicit Remainders(std::uint64_t n)
        : approximate(_mm256_set1_pd(static_cast<double>(n))),
          high(_mm256_set1_pd(static_cast<double>(n & ~std::uint64_t{0xFFFFFFFF}))),
          low(_mm256_set1_pd(static_cast<double>(n & 0xFFFFFFFF))) {}

    PHI_AVX2 __m128i of(__m256d k) const {
        const __m256d q = _mm256_floor_pd(_mm256_div_pd(approximate, k));
        __m256d r = _mm256_add_pd(_mm256_fnmadd_pd(q, k, high), low);
        r = _mm256_add_pd(r, _mm256_and_pd(_mm256_cmp_pd(r, _mm256_setzero_pd(), _CMP_LT_OQ), k));
        r = _mm256_sub_pd(r, _mm256_and_pd(_mm256_cmp_pd(r, k, _CMP_GE_OQ), k));
        return _mm256_cvttpd_epi32(r);
    }
};

} // namespace phi

#endif
