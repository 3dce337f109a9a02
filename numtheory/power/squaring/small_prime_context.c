/* The power's entry to FLINT's small-prime FFT (see small_prime_context.h). Compiled with FLINT's
   headers and for the vectors the FFT needs, like FLINT's own files. */
#include "small_prime_context.h"

#include "fft_small.h"

/* The first of the context's primes, the one FLINT's own default context starts from: each
   further prime is the next one below it of the form the transform needs. */
#define PHI_FIRST_PRIME UWORD(0x0003f00000000001)

struct phi_small_prime_context {
    mpn_ctx_t flint;
};

phi_small_prime_context* phi_small_prime_open(void) {
    phi_small_prime_context* context = flint_malloc(sizeof(phi_small_prime_context));
    mpn_ctx_init(context->flint, PHI_FIRST_PRIME);
    return context;
}

void phi_small_prime_close(phi_small_prime_context* context) {
    mpn_ctx_clear(context->flint);
    flint_free(context);
}

void phi_small_prime_square(phi_small_prime_context* context, mp_ptr square, mp_srcptr value,
                            mp_size_t n) {
    mpn_ctx_mpn_mul(context->flint, square, value, (ulong)n, value, (ulong)n);
}

void phi_small_prime_give_back_buffer(phi_small_prime_context* context) {
    flint_aligned_free(context->flint->buffer);
    context->flint->buffer = NULL;
    context->flint->buffer_alloc = 0;
}

static ulong ceilingLog2(ulong x) {
    ulong bits = 0;
    while ((UWORD(1) << bits) < x) {
        ++bits;
    }
    return bits;
}

static ulong roundUp(ulong x, ulong step) {
    return (x + step - 1) / step * step;
}

/* The tables a transform of 2^depth points adds to the first `primes` primes: one level of
   2^(k-1) points for each k from the depth each prime's tables reach now up to depth - 1. */
static size_t tableBytes(const mpn_ctx_struct* flint, ulong primes, ulong depth) {
    size_t bytes = 0;
    for (ulong i = 0; i < primes; i++) {
        for (ulong k = (ulong)flint->ffts[i].w2tab_depth; k < depth; k++) {
            bytes += roundUp((UWORD(1) << (k - 1)) * sizeof(double), 4096);
        }
    }
    return bytes;
}

/* The profile (a number of primes, and the bits each coefficient holds) that FLINT picks for a
   product of n by n limbs on `threads` threads: of those whose prime count the threads divide, the
   one of least estimated work, the widest coefficients for each count. Its buffer then holds a
   transform's data per prime (two per prime for a product of two numbers), beside the tables the
   transform's length adds. */
size_t phi_small_prime_square_bytes(const phi_small_prime_context* context, mp_size_t n,
                                    unsigned threads) {
    const mpn_ctx_struct* flint = context->flint;
    const ulong limbs = (ulong)n;
    const ulong product = 2 * limbs;
    if (flint->profiles_size == 0 || limbs > flint->profiles[0].bn_bound) {
        return 0;
    }
    /* FLINT asks for at most this many threads for a product of this many limbs. */
    ulong most = product < 2048    ? 1
                 : product < 4096  ? 4
                 : product < 8192  ? 5
                 : product < 16384 ? 6
                 : product < 32768 ? 7
                                   : 8;
    const ulong used = threads < most ? (threads < 1 ? 1 : threads) : most;
    double best = -1.0;
    size_t bytes = 0;
    for (ulong i = 0; i < flint->profiles_size; i++) {
        const ulong np = flint->profiles[i].np;
        if (limbs > flint->profiles[i].bn_bound || np % used != 0) {
            continue;
        }
        /* The widest coefficients this prime count takes for n limbs. */
        if (i + 1 < flint->profiles_size && flint->profiles[i + 1].np == np &&
            limbs <= flint->profiles[i + 1].bn_bound) {
            continue;
        }
        const ulong bits = flint->profiles[i].bits;
        const ulong length = (FLINT_BITS * limbs + bits - 1) / bits;
        const ulong truncated = roundUp(2 * length - 1, BLK_SZ);
        ulong depth = ceilingLog2(truncated);
        if (depth < LG_BLK_SZ) {
            depth = LG_BLK_SZ;
        }
        const double ratio = (double)truncated / (double)(UWORD(1) << depth);
        const double score = (1 - 0.25 * ratio) * (double)np * (double)depth * (double)truncated;
        if (best < 0 || score < best) {
            best = score;
            const ulong stride = roundUp(sd_fft_ctx_data_size(depth), 128);
            bytes =
                PHI_SQUARE_BUFFERS * np * stride * sizeof(double) + tableBytes(flint, np, depth);
        }
    }
    return bytes;
}
