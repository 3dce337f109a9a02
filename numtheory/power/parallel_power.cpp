// The exact power, its big squarings by FLINT's FFTs (on threads where there are several) and
// the rest by GMP.
//
// A power's time is almost all in its last few squarings, each of twice the size of the one
// before. So the power is formed left to right: GMP forms the power of the exponent's leading
// bits up to the size from which a faster squaring pays for itself, and each remaining bit is a
// squaring, the fastest way the memory budget has room for, then a multiplication by the base
// where the bit is set (one pass over the number, as the base has at most 64 bits). The base's
// factors of two are taken out first and put back at the end as a shift, as GMP does, so that
// they cost no squaring.
#include "numtheory/power/parallel_power.hpp"

#include "numtheory/power/power_size.hpp"
#include "numtheory/power/squaring/flint_runtime.hpp"
#include "numtheory/power/squaring/small_prime_square.hpp"
#include "numtheory/power/squaring/squarings.hpp"
#include "platform/memory/memory_budget.hpp"
#include "platform/worker_threads.hpp"

#include <algorithm>
#include <atomic>
#include <limits>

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

// The least squaring, in limbs, that the small-prime FFT makes faster than GMP's on one thread:
// one squaring of a random number took 0.98 of GMP's time at 2^10 limbs, 0.78 at 2^11 and 0.57
// at 2^12 (AMD Zen 5, FLINT 3.1.3, GMP 6.2).
constexpr std::size_t smallPrimeLimbs = std::size_t{1} << 11;
// Halves of fewer limbs than this the small-prime FFT does not make faster.
constexpr std::size_t smallPrimeHalvesLimbs = 2 * smallPrimeLimbs;
constexpr std::size_t gmpHalvesLimbs = leanSquaringLimbs;
// Below this a power's squarings take the fastest way whatever their memory (within the budget).
constexpr std::uint64_t freeWorkBytes = std::uint64_t{64} << 20;

// The exponent's remaining bits, most significant first, applied to result: a squaring for each,
// then a multiplication by the odd part of the base where the bit is set. Each squaring is the
// fastest way the memory budget has room for, within a cap on all the blocks then taken. The
// ways differ most in memory at the last two squarings: the small-prime FFT's whole takes some
// ten times the number beside it, its halves less than six and GMP's seven to nine. No squaring
// takes the blocks past 2.2 times the least the whole power needs (its last squaring the leanest
// way): GMP's own power peaks at some 3.45 times the power, that least at 2.5 times, so the
// power's peak stays within 1.6 times GMP's. Where the budget holds less than four times that
// least, no squaring before the last takes the blocks past the least itself: a power that the
// budget cannot hold is then refused at its last squaring, before it has taken more than it
// needed, and another process taking memory meanwhile finds it no larger than that. Both caps
// are at least `freeWorkBytes`, below which memory is no concern.
struct RemainingBits {
    mpz_ptr result;
    mpz_srcptr odd;
    std::uint32_t exponent;
    unsigned shift;        // the bits below this one are still to be applied
    std::size_t threshold; // the least squaring on FLINT's threads; SIZE_MAX on one thread
    unsigned threads;
    std::uint64_t leastWork; // the least bytes the whole power takes at once
    bool roomy;              // the budget holds four times that
    bool smallPrimesHere;
    SmallPrimeSquaring smallPrimes;

    // The least squaring taken out of GMP's hands.
    std::size_t leastBig() const {
        return std::min(
            {smallPrimesHere ? smallPrimeLimbs : gmpHalvesLimbs, threshold, gmpHalvesLimbs});
    }
    // Applies bits while the squarings stay below that; false once one would not.
    bool applySmall() {
        while (shift > 0 && mpz_size(result) < leastBig()) {
            applyOne();
        }
        return shift == 0;
    }
    void applyOne() {
        --shift;
        squareBy(chooseWay(mpz_size(result), shift == 0), result, smallPrimes);
        if ((exponent >> shift & 1U) != 0) {
            mpz_mul(result, result, odd);
        }
    }
    SquaringWay chooseWay(std::size_t limbs, bool last) {
        SquaringWay ways[5];
        std::size_t count = 0;
        if (smallPrimesHere && limbs >= smallPrimeLimbs) {
            if (!last) {
                ways[count++] = SquaringWay::smallPrimes;
            }
        }
        // Within the cap, the small-prime halves are faster than FLINT's Schönhage-Strassen FFT
        // on threads too (measured on 2 to 15 processors), which takes less memory.
        if (smallPrimesHere && limbs >= smallPrimeHalvesLimbs) {
            ways[count++] = SquaringWay::smallPrimesInHalves;
        }
        if constexpr (withFlint) {
            if (limbs >= threshold) {
                ways[count++] = SquaringWay::flintOnThreads;
            }
        }
        ways[count++] = SquaringWay::gmp;
        if (limbs >= gmpHalvesLimbs) {
            ways[count++] = SquaringWay::gmpInHalves;
        }
        // The last way is taken without asking: where even it does not fit, the budget refuses
        // its memory and ends the run. Before the ways without the small-prime FFT, its tables
        // are given back, which would only take room from them.
        for (std::size_t i = 0; i < count; ++i) {
            const SquaringWay way = ways[i];
            if (way != SquaringWay::smallPrimes && way != SquaringWay::smallPrimesInHalves) {
                smallPrimes.close();
            }
            if (i + 1 == count) {
                break;
            }
            const std::uint64_t bytes = squaringBytes(way, limbs, threads, smallPrimes);
            const std::uint64_t most = leastWork / 5 * 11;
            const std::uint64_t cap = std::max(freeWorkBytes, last || roomy ? most : leastWork);
            if (bytes != 0 && platform::budgetTaken() + bytes <= cap &&
                platform::budgetHasRoomFor(bytes)) {
                return way;
            }
        }
        return ways[count - 1];
    }
};

[[maybe_unused]] void applyOnThreads(void* context) noexcept {
    auto& bits = *static_cast<RemainingBits*>(context);
    while (bits.shift > 0) {
        bits.applyOne();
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
    RemainingBits bits{result,
                       odd,
                       exponent,
                       0,
                       threshold,
                       threads,
                       leastPowerWorkBytes(oddBits, exponent),
                       platform::budgetCouldHold(4 * leastPowerWorkBytes(oddBits, exponent)),
                       smallPrimeSquaringAvailable(),
                       {}};
    const std::size_t leading = std::min(bits.leastBig(), leadingPowerLimbs);

    // The leading bits e >> k whose power GMP forms: the fewest that leave it below `leading`.
    unsigned shift = 0;
    if (mpz_cmp_ui(odd, 1) != 0) {
        while (shift < 32 && oddBits * (exponent >> shift) / GMP_NUMB_BITS >= leading) {
            ++shift;
        }
    }
    mpz_pow_ui(result, odd, exponent >> shift);
    bits.shift = shift;
    // The helper threads start only for a power whose squarings grow that large, and only then.
    if (!bits.applySmall()) {
        if constexpr (withFlint) {
            withMultiplicationThreads(threads, applyOnThreads, &bits);
        } else {
            applyOnThreads(&bits);
        }
    }
    mpz_clear(odd);
    // At most 63 twos per factor, and the power's size was checked against the limits before.
    mpz_mul_2exp(result, result, static_cast<mp_bitcnt_t>(std::uint64_t{twos} * exponent));
}

} // namespace phi
