// The power's ways of squaring. A square of n limbs takes 2n limbs beside the number, and each way
// takes scratch of its own beside both; the ways in halves take less scratch at once, at the cost
// of a third product: with value = a B^h + b, the square is a^2 B^2h + 2ab B^h + b^2, and a^2 and
// b^2 are formed in place in the square's two halves.
#include "numtheory/power/squaring/squarings.hpp"

#include <algorithm>

#if PHI_FLINT_FFT
// FLINT's FFT product of {i1, n1} and {i2, n2} into the n1 + n2 limbs at r1, which overlap
// neither; n1 >= n2 and both large enough for its transform (some hundreds of limbs).
extern "C" void flint_mpn_mul_fft_main(mp_ptr r1, mp_srcptr i1, mp_size_t n1, mp_srcptr i2,
                                       mp_size_t n2);
#else
// Stands in where FLINT is not built: the power never squares by FLINT there.
inline void flint_mpn_mul_fft_main(mp_ptr, mp_srcptr, mp_size_t, mp_srcptr, mp_size_t) {}
#endif

namespace phi {

namespace {

constexpr std::uint64_t limbBytes = sizeof(mp_limb_t);

// Beside its buffer and tables the small-prime FFT takes its workers' records, its blocks'
// alignment and GMP's small products: up to 2.4 percent more, measured.
std::uint64_t withSlack(std::uint64_t bytes) {
    return bytes + bytes / 16 + (std::uint64_t{64} << 10);
}

// A number of its own for a result of `limbs` limbs, written through its limbs.
class Scratch {
public:
    explicit Scratch(std::size_t limbs) {
        mpz_init(number_);
        limbs_ = mpz_limbs_write(number_, static_cast<mp_size_t>(limbs));
    }
    ~Scratch() { mpz_clear(number_); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    mp_ptr limbs() { return limbs_; }
    // Hands the limbs to value as its new value, of `limbs` limbs at most.
    void becomeValueOf(mpz_ptr value, std::size_t limbs) {
        mpz_limbs_finish(number_, static_cast<mp_size_t>(limbs));
        mpz_swap(value, number_);
    }

private:
    mpz_t number_;
    mp_ptr limbs_;
};

std::size_t normalizedSize(mp_srcptr limbs, std::size_t size) {
    while (size > 0 && limbs[size - 1] == 0) {
        --size;
    }
    return size;
}

// {p, 2n} += {t, size} << (offset limbs); the sum fits, as it is part of the square.
void addAt(mp_ptr p, std::size_t n, std::size_t offset, mp_srcptr t, std::size_t size) {
    size = normalizedSize(t, size);
    if (size > 0) {
        mpn_add(p + offset, p + offset, static_cast<mp_size_t>(2 * n - offset), t,
                static_cast<mp_size_t>(size));
    }
}

// The square in halves with the small-prime FFT: 2ab as (a + b)^2 - a^2 - b^2.
void smallPrimesInHalves(mpz_ptr value, SmallPrimeSquaring& smallPrimes) {
    const std::size_t n = mpz_size(value);
    const std::size_t h = n / 2;
    const std::size_t high = n - h; // a's limbs, at least b's
    const mp_srcptr x = mpz_limbs_read(value);
    Scratch square(2 * n);
    const mp_ptr p = square.limbs();
    smallPrimes.square(p, x, h);
    smallPrimes.square(p + 2 * h, x + h, high);
    {
        Scratch sum(high + 1);
        const mp_ptr t = sum.limbs();
        t[high] = mpn_add(t, x + h, static_cast<mp_size_t>(high), x, static_cast<mp_size_t>(h));
        const std::size_t sumLimbs = high + (t[high] != 0 ? 1 : 0);
        Scratch cross(2 * sumLimbs);
        const mp_ptr u = cross.limbs();
        smallPrimes.square(u, t, sumLimbs);
        std::size_t size = 2 * sumLimbs;
        mpn_sub(u, u, static_cast<mp_size_t>(size), p, static_cast<mp_size_t>(2 * h));
        mpn_sub(u, u, static_cast<mp_size_t>(size), p + 2 * h, static_cast<mp_size_t>(2 * high));
        size = std::min(normalizedSize(u, size), 2 * n - h);
        addAt(p, n, h, u, size);
    }
    square.becomeValueOf(value, 2 * n);
}

// The square in halves with GMP: 2ab as a times each quarter of b, doubled and added in place.
void gmpInHalves(mpz_ptr value) {
    const std::size_t n = mpz_size(value);
    const std::size_t h = n / 2;
    const std::size_t high = n - h;
    const mp_srcptr x = mpz_limbs_read(value);
    Scratch square(2 * n);
    const mp_ptr p = square.limbs();
    mpn_sqr(p, x, static_cast<mp_size_t>(h));
    mpn_sqr(p + 2 * h, x + h, static_cast<mp_size_t>(high));
    const std::size_t quarter = (h + 1) / 2;
    for (std::size_t offset = 0; offset < h; offset += quarter) {
        const std::size_t piece = std::min(quarter, h - offset);
        Scratch product(high + piece + 1);
        const mp_ptr t = product.limbs();
        mpn_mul(t, x + h, static_cast<mp_size_t>(high), x + offset, static_cast<mp_size_t>(piece));
        t[high + piece] = mpn_lshift(t, t, static_cast<mp_size_t>(high + piece), 1);
        addAt(p, n, h + offset, t, std::min(high + piece + 1, 2 * n - h - offset));
    }
    square.becomeValueOf(value, 2 * n);
}

void flintOnThreads(mpz_ptr value) {
    if constexpr (PHI_FLINT_FFT == 0) {
        mpz_mul(value, value, value); // never chosen without FLINT
        return;
    }
    const std::size_t n = mpz_size(value);
    Scratch square(2 * n);
    const mp_srcptr x = mpz_limbs_read(value);
    flint_mpn_mul_fft_main(square.limbs(), x, static_cast<mp_size_t>(n), x,
                           static_cast<mp_size_t>(n));
    square.becomeValueOf(value, 2 * n);
}

void smallPrimesWhole(mpz_ptr value, SmallPrimeSquaring& smallPrimes) {
    const std::size_t n = mpz_size(value);
    Scratch square(2 * n);
    smallPrimes.square(square.limbs(), mpz_limbs_read(value), n);
    square.becomeValueOf(value, 2 * n);
}

} // namespace

void squareBy(SquaringWay way, mpz_ptr value, SmallPrimeSquaring& smallPrimes) {
    switch (way) {
    case SquaringWay::smallPrimes:
        smallPrimesWhole(value, smallPrimes);
        smallPrimes.giveBackBuffer();
        return;
    case SquaringWay::smallPrimesInHalves:
        smallPrimesInHalves(value, smallPrimes);
        smallPrimes.giveBackBuffer();
        return;
    case SquaringWay::flintOnThreads:
        flintOnThreads(value);
        return;
    case SquaringWay::gmp:
        mpz_mul(value, value, value);
        return;
    case SquaringWay::gmpInHalves:
        gmpInHalves(value);
        return;
    }
}

std::uint64_t squaringBytes(SquaringWay way, std::size_t limbs, unsigned threads,
                            SmallPrimeSquaring& smallPrimes) {
    const std::uint64_t square = 2 * limbs * limbBytes;
    switch (way) {
    case SquaringWay::smallPrimes: {
        const std::uint64_t scratch = smallPrimes.scratchBytes(limbs, threads);
        return scratch == 0 ? 0 : square + withSlack(scratch);
    }
    case SquaringWay::smallPrimesInHalves: {
        const std::size_t half = limbs - limbs / 2 + 1;
        const std::uint64_t scratch = smallPrimes.scratchBytes(half, threads);
        // The sum of the halves and its square beside the square.
        return scratch == 0 ? 0 : square + 3 * half * limbBytes + withSlack(scratch);
    }
    case SquaringWay::flintOnThreads:
        // Its transform's coefficients and their copies: up to 6.1 times the number, measured
        // from 2^15 to 2^20 limbs on 1 to 4 threads.
        return square + 13 * limbs * limbBytes / 2;
    case SquaringWay::gmp:
        // GMP 6.2's squarings ask for up to 5.2 times the number in scratch on x86-64 and up to
        // 7.1 times on ARM and IBM Z (2^19 limbs), measured from 2^14 to 2^22 limbs.
        return square + 15 * limbs * limbBytes / 2;
    case SquaringWay::gmpInHalves:
        return leastSquaringBytes(limbs);
    }
    return square;
}

} // namespace phi
