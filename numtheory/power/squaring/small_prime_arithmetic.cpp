// The arithmetic on single limbs that FLINT's small-prime FFT calls while it sets up its primes
// and their roots of unity, under FLINT's names and with C linkage. FLINT's own versions sit in
// its number-theory module, whose primality test pulls in its factoring; these few are all the
// FFT needs. Limbs are 64 bits wide here: the FFT is built for 64-bit targets only.
#include <bit>
#include <cstdint>

#include <gmp.h>

namespace {

using Limb = mp_limb_t;
static_assert(sizeof(Limb) == 8, "the small-prime FFT is built for 64-bit limbs only");
using Wide = unsigned __int128;

Limb mulMod(Limb a, Limb b, Limb n) noexcept {
    return static_cast<Limb>(static_cast<Wide>(a) * b % n);
}

Limb powMod(Limb a, Limb e, Limb n) noexcept {
    Limb result = 1 % n;
    a %= n;
    for (; e != 0; e >>= 1) {
        if ((e & 1U) != 0) {
            result = mulMod(result, a, n);
        }
        a = mulMod(a, a, n);
    }
    return result;
}

// Miller-Rabin with the first twelve primes as bases, which tells every number below 2^64.
bool isPrime(Limb n) noexcept {
    constexpr Limb bases[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};
    if (n < 2) {
        return false;
    }
    for (const Limb p : bases) {
        if (n % p == 0) {
            return n == p;
        }
    }
    const int twos = std::countr_zero(n - 1);
    const Limb odd = (n - 1) >> twos;
    for (const Limb base : bases) {
        Limb x = powMod(base, odd, n);
        if (x == 1 || x == n - 1) {
            continue;
        }
        bool composite = true;
        for (int i = 1; i < twos && composite; ++i) {
            x = mulMod(x, x, n);
            composite = x != n - 1;
        }
        if (composite) {
            return false;
        }
    }
    return true;
}

// The Jacobi symbol (a/n) for odd n.
int jacobi(Limb a, Limb n) noexcept {
    int sign = 1;
    a %= n;
    while (a != 0) {
        const int twos = std::countr_zero(a);
        a >>= twos;
        if ((twos & 1) != 0 && (n % 8 == 3 || n % 8 == 5)) {
            sign = -sign;
        }
        if (a % 4 == 3 && n % 4 == 3) {
            sign = -sign;
        }
        const Limb rest = n % a;
        n = a;
        a = rest;
    }
    return n == 1 ? sign : 0;
}

} // namespace

extern "C" {

// FLINT's modulus with its inverse and normalisation, passed by value.
struct PhiNmod {
    Limb n;
    Limb ninv;
    Limb norm;
};

int n_is_prime(Limb n) {
    return isPrime(n) ? 1 : 0;
}

// The least a whose Jacobi symbol modulo the odd non-square n is -1.
Limb n_quadratic_nonresidue(Limb n) {
    Limb a = 2;
    while (jacobi(a, n) != -1) {
        ++a;
    }
    return a;
}

// The least primitive root modulo the prime p: the least g whose (p-1)/q-th power is not 1 for
// any prime q dividing p - 1.
Limb n_primitive_root_prime(Limb p) {
    if (p == 2) {
        return 1;
    }
    Limb factors[64];
    int count = 0;
    Limb rest = p - 1;
    for (Limb q = 2; q * q <= rest; q += q == 2 ? 1 : 2) {
        if (rest % q == 0) {
            factors[count++] = q;
            while (rest % q == 0) {
                rest /= q;
            }
        }
    }
    if (rest > 1) {
        factors[count++] = rest;
    }
    for (Limb g = 2;; ++g) {
        bool primitive = true;
        for (int i = 0; i < count && primitive; ++i) {
            primitive = powMod(g, (p - 1) / factors[i], p) != 1;
        }
        if (primitive) {
            return g;
        }
    }
}

// gcd(x, y) with s, 0 <= s < y, such that s x = gcd(x, y) mod y; x < y.
Limb n_gcdinv(Limb* s, Limb x, Limb y) {
    // Extended Euclid on (y, x), the coefficient of x kept modulo y.
    Wide r0 = y;
    Wide r1 = x;
    Wide t0 = 0;
    Wide t1 = 1;
    while (r1 != 0) {
        const Wide q = r0 / r1;
        const Wide r2 = r0 - q * r1;
        const Wide t2 = (t0 + (y - (q * t1) % y)) % y;
        r0 = r1;
        r1 = r2;
        t0 = t1;
        t1 = t2;
    }
    *s = y == 1 ? 0 : static_cast<Limb>(t0 % y);
    return static_cast<Limb>(r0);
}

// floor((B^2 - 1) / n) - B for a normalised n (its top bit set), B = 2^64.
Limb n_preinvert_limb_prenorm(Limb n) {
    return static_cast<Limb>(~Wide{0} / n);
}

Limb n_preinvert_limb(Limb n) {
    return n_preinvert_limb_prenorm(n << std::countl_zero(n));
}

Limb n_powmod2_ui_preinv(Limb a, Limb e, Limb n, Limb /*ninv*/) {
    return powMod(a, e, n);
}

Limb nmod_pow_ui(Limb a, Limb e, PhiNmod mod) {
    return powMod(a, e, mod.n);
}

} // extern "C"
