// Factoring a 64-bit number: trial division, then Miller-Rabin and Pollard's rho.
#include "numtheory/list/prime_factors.hpp"

#include "numtheory/gcd.hpp"

#include <algorithm>
#include <span>

namespace phi {

namespace {

#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 Wide; // GCC and clang on 64-bit targets

std::uint64_t mulMod(std::uint64_t a, std::uint64_t b, std::uint64_t m) noexcept {
    return static_cast<std::uint64_t>(Wide{a} * b % m);
}
#else
// A 32-bit target has no 128-bit integer: a * b is built up from b's bits, from the highest,
// doubling and adding modulo m, every step below m and so within 64 bits. It takes some 64 steps
// where the 128-bit product takes one: the hardest n, a product of two primes near 2^32, takes
// some 140 ms to factor on 32-bit x86, against 3 ms with the 128-bit product on x86-64.
std::uint64_t addMod(std::uint64_t x, std::uint64_t y, std::uint64_t m) noexcept {
    return x >= m - y ? x - (m - y) : x + y; // x, y < m, and x + y may wrap
}

std::uint64_t mulMod(std::uint64_t a, std::uint64_t b, std::uint64_t m) noexcept {
    a %= m;
    b %= m;
    if (m <= UINT32_MAX) {
        return a * b % m; // both below 2^32: the product fits
    }
    std::uint64_t result = 0;
    for (std::uint64_t bit = std::uint64_t{1} << 63; bit != 0; bit >>= 1) {
        result = addMod(result, result, m);
        if ((b & bit) != 0) {
            result = addMod(result, a, m);
        }
    }
    return result;
}
#endif

std::uint64_t powMod(std::uint64_t base, std::uint64_t exponent, std::uint64_t m) noexcept {
    std::uint64_t result = 1 % m;
    base %= m;
    for (; exponent != 0; exponent >>= 1) {
        if ((exponent & 1U) != 0) {
            result = mulMod(result, base, m);
        }
        base = mulMod(base, base, m);
    }
    return result;
}

// A nontrivial factor of an odd composite n, by Brent's cycle search on x -> x^2 + c, with the
// differences multiplied together so that one gcd serves a hundred steps.
std::uint64_t rhoFactor(std::uint64_t n) noexcept {
    for (std::uint64_t c = 1;; ++c) {
        std::uint64_t y = 2;
        std::uint64_t x = 2;
        std::uint64_t saved = 2;
        std::uint64_t product = 1;
        std::uint64_t factor = 1;
        const auto step = [n, c](std::uint64_t v) { return (mulMod(v, v, n) + c) % n; };
        for (std::uint64_t length = 1; factor == 1; length *= 2) {
            x = y;
            for (std::uint64_t i = 0; i < length; ++i) {
                y = step(y);
            }
            for (std::uint64_t done = 0; done < length && factor == 1; done += 100) {
                saved = y;
                const std::uint64_t batch = std::min<std::uint64_t>(100, length - done);
                for (std::uint64_t i = 0; i < batch; ++i) {
                    y = step(y);
                    product = mulMod(product, x > y ? x - y : y - x, n);
                }
                factor = gcd(product, n);
            }
        }
        if (factor == n) { // the batch overshot: retrace it one step at a time
            do {
                saved = step(saved);
                factor = gcd(x > saved ? x - saved : saved - x, n);
            } while (factor == 1);
        }
        if (factor != n) {
            return factor;
        }
    }
}

void addFactorsOf(std::uint64_t n, PrimeFactors& factors) noexcept {
    if (n == 1) {
        return;
    }
    if (isPrime(n)) {
        const auto end = factors.primes.begin() + factors.count;
        if (std::find(factors.primes.begin(), end, n) == end) {
            factors.primes[factors.count++] = n;
        }
        return;
    }
    const std::uint64_t factor = rhoFactor(n);
    addFactorsOf(factor, factors);
    addFactorsOf(n / factor, factors);
}

} // namespace

bool isPrime(std::uint64_t n) noexcept {
    constexpr std::uint64_t bases[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};
    if (n < 2) {
        return false;
    }
    for (const std::uint64_t p : bases) {
        if (n % p == 0) {
            return n == p;
        }
    }
    std::uint64_t odd = n - 1;
    int twos = 0;
    while ((odd & 1U) == 0) {
        odd >>= 1;
        ++twos;
    }
    for (const std::uint64_t a : bases) {
        std::uint64_t x = powMod(a, odd, n);
        if (x == 1 || x == n - 1) {
            continue;
        }
        bool witness = true;
        for (int i = 1; i < twos && witness; ++i) {
            x = mulMod(x, x, n);
            witness = x != n - 1;
        }
        if (witness) {
            return false;
        }
    }
    return true;
}

PrimeFactors distinctPrimeFactors(std::uint64_t n) noexcept {
    PrimeFactors factors;
    if (n < 2) {
        return factors;
    }
    // The small primes by trial division leave a cofactor with few, large factors for rho.
    for (std::uint64_t p = 2; p < 1024 && p * p <= n; p += p == 2 ? 1 : 2) {
        if (n % p == 0) {
            factors.primes[factors.count++] = p;
            while (n % p == 0) {
                n /= p;
            }
        }
    }
    addFactorsOf(n, factors);
    // The count never passes the array's size (below 2^64 a number has 15 distinct primes at
    // most), but the compiler cannot know it: bounded where it can see it, the span keeps
    // std::sort's paths for ranges longer than the array out of the code it checks for bounds.
    const std::size_t filled = std::min<std::size_t>(factors.count, factors.primes.size());
    const std::span<std::uint64_t> found(factors.primes.data(), filled);
    std::sort(found.begin(), found.end());
    return factors;
}

} // namespace phi
