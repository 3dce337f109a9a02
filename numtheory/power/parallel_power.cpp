// The exact power, its big squarings by FLINT's FFT on threads and the rest by GMP.
//
// A power's time is almost all in its last few squarings, each of twice the size of the one
// before. So the power is formed left to right: GMP forms the power of the exponent's leading
// bits up to the size from which threads pay for themselves, and each remaining bit is a
// squaring, on threads once it is that large, then a multiplication by the base where the bit is
// set (one pass over the number, as the base has at most 64 bits). The base's factors of two are
// taken out first and put back at the end as a shift, as GMP does, so that they cost no squaring.
#include "numtheory/power/parallel_power.hpp"

#include "numtheory/power/flint_runtime.hpp"
#include "platform/worker_threads.hpp"

#include <algorithm>
#include <atomic>
#include <limits>

// FLINT's FFT product of {i1, n1} and {i2, n2} into the n1 + n2 limbs at r1, which overlap
// neither; n1 >= n2 and both large enough for its transform (some hundreds of limbs).
extern "C" void flint_mpn_mul_fft_main(mp_ptr r1, mp_srcptr i1, mp_size_t n1, mp_srcptr i2,
                                       mp_size_t n2);

namespace phi {

namespace {

// Whether the build has FLINT's FFT (cmake/flint_fft.cmake); without it every power is GMP's
// alone, formed on the calling thread in the same order, and FLINT is never named.
constexpr bool withFlint = PHI_FLINT_FFT != 0;

// The least squaring, in limbs, that threads make faster than GMP's one-thread squaring,
// measured on this project's CI machine (bench/micro_benchmarks.cpp, squaring/...): from 2^16
// limbs (4 Mbit) on 4 threads or more; on 2 or 3, where the gain is smaller and a busy machine
// can take it away, from 2^17. Where threads cost more to start and to wait for (Windows), the
// squaring must be that much larger.
std::size_t measuredThreshold(unsigned threads) noexcept {
    const std::size_t onLinux = threads >= 4 ? std::size_t{1} << 16 : std::size_t{1} << 17;
    return onLinux * platform::threadCostFactor();
}

// On one thread, GMP forms the power of the exponent's leading bits up to this size and the rest
// is squared left to right as on threads: GMP sizes a whole power from the base's bit count times
// the exponent, up to twice its size for a small base, and that estimate could pass the
// library's limit where the power itself does not.
constexpr std::size_t leadingPowerLimbs = std::size_t{1} << 17;

// A test's threshold, which replaces the measured ones; 0 for none.
std::atomic<std::size_t> testThreshold{0};

// value = value^2, by FLINT on the helpers of withMultiplicationThreads. The square is formed in
// a number of its own, since the transform reads its input while it writes the product.
[[maybe_unused]] void squareOnThreads(mpz_ptr value) {
    const auto size = static_cast<mp_size_t>(mpz_size(value));
    mpz_t square;
    mpz_init(square);
    mp_ptr product = mpz_limbs_write(square, 2 * size);
    const mp_srcptr limbs = mpz_limbs_read(value);
    flint_mpn_mul_fft_main(product, limbs, size, limbs, size);
    mpz_limbs_finish(square, 2 * size);
    mpz_swap(value, square);
    mpz_clear(square);
}

// The exponent's remaining bits, most significant first, applied to result: a squaring for each,
// then a multiplication by the odd part of the base where the bit is set.
struct RemainingBits {
    mpz_ptr result;
    mpz_srcptr odd;
    std::uint32_t exponent;
    unsigned shift; // the bits below this one are still to be applied
    std::size_t threshold;

    // Applies bits while the squarings stay below the threshold; false once one would not.
    bool applySmall() {
        while (shift > 0 && mpz_size(result) < threshold) {
            applyOne(false);
        }
        return shift == 0;
    }
    void applyOne(bool onThreads) {
        --shift;
        if (onThreads) {
            if constexpr (withFlint) {
                squareOnThreads(result);
            }
        } else {
            mpz_mul(result, result, result);
        }
        if ((exponent >> shift & 1U) != 0) {
            mpz_mul(result, result, odd);
        }
    }
};

[[maybe_unused]] void applyOnThreads(void* context) noexcept {
    auto& bits = *static_cast<RemainingBits*>(context);
    while (bits.shift > 0) {
        bits.applyOne(mpz_size(bits.result) >= bits.threshold);
    }
}

} // namespace

unsigned powerThreads() noexcept {
    if constexpr (!withFlint) {
        return 1;
    }
    return platform::addressSpaceLimited() ? 1U : platform::usableProcessors();
}

std::size_t threadedSquaringLimbs(unsigned threads) noexcept {
    const std::size_t test = testThreshold.load(std::memory_order_relaxed);
    return test != 0 ? test : measuredThreshold(threads);
}

void setThreadedSquaringLimbs(std::size_t limbs) noexcept {
    testThreshold.store(limbs == 0 ? 0 : std::max<std::size_t>(limbs, 64),
                        std::memory_order_relaxed);
}

void powerOnThreads(mpz_ptr result, mpz_srcptr base, std::uint32_t exponent, unsigned threads) {
    if constexpr (!withFlint) {
        threads = 1;
    }
    if (exponent < 2 || mpz_cmp_ui(base, 1) <= 0) {
        mpz_pow_ui(result, base, exponent);
        return;
    }
    const mp_bitcnt_t twos = mpz_scan1(base, 0);
    mpz_t odd;
    mpz_init(odd);
    mpz_tdiv_q_2exp(odd, base, twos);
    const std::uint64_t oddBits = mpz_sizeinbase(odd, 2);
    const std::size_t threshold =
        threads < 2 ? std::numeric_limits<std::size_t>::max() : threadedSquaringLimbs(threads);
    const std::size_t leading = std::min(threshold, leadingPowerLimbs);

    // The leading bits e >> k whose power GMP forms: the fewest that leave it below `leading`.
    unsigned shift = 0;
    if (mpz_cmp_ui(odd, 1) != 0) {
        while (shift < 32 && oddBits * (exponent >> shift) / GMP_NUMB_BITS >= leading) {
            ++shift;
        }
    }
    mpz_pow_ui(result, odd, exponent >> shift);
    RemainingBits bits{result, odd, exponent, shift, threshold};
    // The helper threads start only for a power that reaches the threshold, and only then.
    if (!bits.applySmall()) {
        if constexpr (withFlint) {
            withMultiplicationThreads(threads, applyOnThreads, &bits);
        }
    }
    mpz_clear(odd);
    // At most 63 twos per factor, and the power's size was checked against the limits before.
    mpz_mul_2exp(result, result, static_cast<mp_bitcnt_t>(std::uint64_t{twos} * exponent));
}

} // namespace phi
