// The portable coprime kernel: candidates in groups whose binary gcds run side by side.
#include "numtheory/coprime_kernels.hpp"

#include <algorithm>

namespace phi {

namespace {

// gcd(k, n) = gcd(k, n mod k), and n mod k is below 2^31, so after one 64-bit remainder the rest
// of the work is on 32-bit values, where the binary gcd needs no division at all.
constexpr std::uint32_t lanes = 6;

// The odd part of x; zero stays zero. Setting bit 31 gives the count a value for x = 0 and does
// not change it for any other x, which is below 2^31; with a nonzero operand, processors without
// tzcnt run its encoding as bsf with the same result.
inline std::uint32_t shiftOutTwos(std::uint32_t x, std::uint32_t lowBits) {
    return x >> __builtin_ctz(lowBits | 0x80000000U);
}

// One group of candidates k0 .. k0 + lanes - 1, given their remainders. Returns a bit per lane:
// set when gcd(k, r) = 1.
inline std::uint32_t coprimeLanes(std::uint32_t k0, const std::uint32_t (&r)[lanes]) {
    std::uint32_t a[lanes];
    std::uint32_t b[lanes];
    std::uint32_t sharedTwo = 0;
    for (std::uint32_t i = 0; i < lanes; ++i) {
        const std::uint32_t k = k0 + i;
        // A pair (x, 0) is finished from the start: for r = 0 its gcd is then the odd part of
        // k, which is 1 only for k = 1 (an even k with r = 0 shares the factor 2), and a pair
        // sharing the factor 2 needs no gcd at all.
        const bool evenPair = ((k | r[i]) & 1U) == 0;
        sharedTwo |= static_cast<std::uint32_t>(evenPair) << i;
        a[i] = shiftOutTwos(k, k);
        b[i] = r[i] == 0 || evenPair ? 0 : shiftOutTwos(r[i], r[i]);
    }
    // Both odd: their difference is even, so each step halves at least once. A lane is finished
    // when one of its pair is 0; the other is then the odd part of the gcd and stays put. While a
    // lane runs, both of its values are odd, so a & b is nonzero exactly for running lanes.
    std::uint32_t unfinished;
    do {
        for (int twice = 0; twice < 2; ++twice) {
            for (std::uint32_t i = 0; i < lanes; ++i) {
                const auto difference = static_cast<std::int32_t>(a[i] - b[i]);
                const auto magnitude =
                    static_cast<std::uint32_t>(difference < 0 ? -difference : difference);
                b[i] = std::min(a[i], b[i]);
                a[i] = shiftOutTwos(magnitude, static_cast<std::uint32_t>(difference));
            }
        }
        unfinished = 0;
        for (std::uint32_t i = 0; i < lanes; ++i) {
            unfinished |= a[i] & b[i];
        }
    } while (unfinished != 0);
    std::uint32_t coprime = 0;
    for (std::uint32_t i = 0; i < lanes; ++i) {
        coprime |= static_cast<std::uint32_t>((a[i] | b[i]) == 1) << i;
    }
    return coprime & ~sharedTwo;
}

template <typename Remainder>
void scanWith(Remainder remainder, std::uint32_t first, std::uint32_t last, CoprimeList& list) {
    constexpr std::uint32_t block = 4096;
    std::uint32_t k = first;
    while (last - k + 1 >= lanes) {
        const std::uint32_t groups = std::min(block, last - k + 1) / lanes;
        std::int32_t* out = list.tail(groups * lanes);
        std::uint32_t added = 0;
        for (std::uint32_t g = 0; g < groups; ++g, k += lanes) {
            std::uint32_t r[lanes];
            for (std::uint32_t i = 0; i < lanes; ++i) {
                r[i] = remainder(k + i);
            }
            const std::uint32_t coprime = coprimeLanes(k, r);
            for (std::uint32_t i = 0; i < lanes; ++i) {
                out[added] = static_cast<std::int32_t>(k + i);
                added += (coprime >> i) & 1U;
            }
        }
        list.extend(added);
    }
    for (; k <= last; ++k) { // fewer than a group left; k + lanes - 1 may not exist
        std::uint32_t a = k;
        std::uint32_t b = remainder(k);
        while (b != 0) {
            const std::uint32_t t = b;
            b = a % b;
            a = t;
        }
        if (a == 1) {
            list.append(static_cast<std::int32_t>(k));
        }
    }
}

} // namespace

void scanCoprimesPortable(std::uint64_t n, std::uint32_t first, std::uint32_t last,
                          CoprimeList& list) {
    assertScanWindow(n, first, last);
    // A 32-bit division is cheaper than a 64-bit one on many processors.
    if (n <= UINT32_MAX) {
        const auto n32 = static_cast<std::uint32_t>(n);
        scanWith([n32](std::uint32_t k) { return n32 % k; }, first, last, list);
    } else {
        scanWith([n](std::uint32_t k) { return static_cast<std::uint32_t>(n % k); }, first, last,
                 list);
    }
}

} // namespace phi
