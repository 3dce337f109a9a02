// The AVX2 coprime kernel: n mod k exactly in double precision, then binary gcds in eight-lane
// vectors whose finished lanes are refilled at once from a queue.
//
// Every function here is compiled for AVX2 through its target attribute, never through a
// command-line flag, so that nothing in this file can leak AVX2 code into the rest of the
// program; it runs only where runnableCoprimeKernels found the instructions.
#include "numtheory/coprime_kernels.hpp"

#include <algorithm>
#include <bit>

#include <immintrin.h>

#define PHI_AVX2 __attribute__((target("avx2,fma,bmi,bmi2,popcnt")))

namespace phi {

namespace {

// For lane masks: the lanes picked by a mask, moved to the front in order (compress), and the
// front entries moved to the picked lanes in order (expand); as vpermd index vectors.
struct LaneTables {
    alignas(32) std::uint32_t compress[256][8];
    alignas(32) std::uint32_t expand[256][8];
};

constexpr LaneTables makeLaneTables() {
    LaneTables tables{};
    for (std::uint32_t mask = 0; mask < 256; ++mask) {
        std::uint32_t picked = 0;
        for (std::uint32_t lane = 0; lane < 8; ++lane) {
            if ((mask >> lane & 1U) != 0) {
                tables.compress[mask][picked] = lane;
                tables.expand[mask][lane] = picked;
                ++picked;
            }
        }
    }
    return tables;
}

constexpr LaneTables laneTables = makeLaneTables();

// Candidates below this go to the portable kernel (see Remainders for why).
constexpr std::uint32_t firstVectorCandidate = 8192;
// Candidates per batch: small enough that a batch's working set stays in the first-level cache.
constexpr std::uint32_t batchSize = 1024;
// Vectors of lanes in flight: four hide the latency of one gcd step behind the others.
constexpr int vectors = 4;
// gcd steps between two looks at which lanes are done.
constexpr int stepsPerCheck = 10;
// Entries (1, 0) after a queue, read by refills that go past its end.
constexpr std::uint32_t queuePadding = 8 * vectors + 8;

PHI_AVX2 inline __m256i load(const std::uint32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

PHI_AVX2 inline void store(std::uint32_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

PHI_AVX2 inline unsigned laneMask(__m256i v) {
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(v)));
}

// n mod k for four k at once, exactly, for 8192 <= k <= n < 2^64 and k < 2^31.
//
// N = fl(n), the double nearest n, has |N - n| <= n * 2^-53, and the quotient's rounding adds
// another factor (1 + e) with |e| <= 2^-53; so |fl(N / k) - n / k| <= (n / k) * 2^-52 * (1 +
// 2^-53), and n / k < 2^64 / 2^13 = 2^51 makes that less than 0.51. The floor q of fl(N / k) is
// therefore floor(n / k) - 1, floor(n / k) or floor(n / k) + 1, an integer below 2^52 and so a
// double exactly; and n - q * k lies in [-k, 2k).
//
// That remainder is formed without rounding: n = H + L with H = n with its low 32 bits cleared
// and L = those bits, both exact doubles. The fused multiply-add rounds H - q * k only once, and
// its exact value, (n - q * k) - L, is an integer of magnitude below 2k + 2^32 < 2^34, so it is
// already a double; adding L gives an integer below 2^34 again, exact. One correction by k in
// each direction then brings the remainder into [0, k), where it fits a 32-bit lane.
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

// Shifts each lane right by the trailing zeros of `twos` (whose lowest set bit is that of x).
// The lowest set bit, a power of two below 2^31, converts to float exactly, and its exponent is
// the count; a zero lane gives a count beyond 31, which shifts to zero.
PHI_AVX2 inline __m256i shiftOutTwos(__m256i x, __m256i twos) {
    const __m256i lowest = _mm256_and_si256(twos, _mm256_sub_epi32(_mm256_setzero_si256(), twos));
    const __m256i exponent = _mm256_srli_epi32(_mm256_castps_si256(_mm256_cvtepi32_ps(lowest)), 23);
    return _mm256_srlv_epi32(x, _mm256_sub_epi32(exponent, _mm256_set1_epi32(127)));
}

// One binary gcd step on odd pairs below 2^31: (a, b) -> (odd part of |a - b|, min(a, b)).
// A pair reaches (0, g) when a = b = g, then (g, 0), where it stays.
PHI_AVX2 inline void gcdStep(__m256i& a, __m256i& b) {
    const __m256i difference = _mm256_sub_epi32(a, b);
    b = _mm256_min_epu32(a, b);
    a = shiftOutTwos(_mm256_abs_epi32(difference), difference);
}

struct Batch {
    alignas(32) std::uint32_t flags[batchSize];                     // nonzero: coprime
    alignas(32) std::uint32_t queueA[batchSize + queuePadding];     // odd part of k
    alignas(32) std::uint32_t queueB[batchSize + queuePadding];     // odd part of n mod k
    alignas(32) std::uint32_t queueIndex[batchSize + queuePadding]; // k's place in the batch
    alignas(32) std::uint32_t shared[batchSize + 8]; // queue positions of pairs not coprime
};

// A lane is done when one of its pair is 0 (the other is then the gcd) or 1 (the gcd is then 1);
// the queue holds the pairs without their twos, so these gcds are gcd(k, n mod k) itself. Done
// lanes whose gcd is not 1 have their queue positions written to `shared`; returns the done lanes.
PHI_AVX2 inline __m256i harvest(__m256i a, __m256i b, __m256i position, std::uint32_t* shared,
                                std::uint32_t& sharedCount) {
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i smaller = _mm256_min_epu32(a, b);
    const __m256i done = _mm256_cmpeq_epi32(_mm256_min_epu32(smaller, one), smaller);
    const __m256i unit = _mm256_or_si256(_mm256_cmpeq_epi32(smaller, one),
                                         _mm256_cmpeq_epi32(_mm256_or_si256(a, b), one));
    const unsigned notCoprime = laneMask(_mm256_andnot_si256(unit, done));
    store(shared + sharedCount,
          _mm256_permutevar8x32_epi32(position, _mm256_load_si256(reinterpret_cast<const __m256i*>(
                                                    laneTables.compress[notCoprime]))));
    sharedCount += static_cast<std::uint32_t>(std::popcount(notCoprime));
    return done;
}

// Runs every queued pair to its end and returns how many were not coprime, their queue
// positions in batch.shared. Lanes never wait for the slowest of their vector: a done lane takes
// the next queue entry at its next check. Past the queue's end the lanes take (1, 0), a pair that
// is done and coprime, so it is never reported.
PHI_AVX2 std::uint32_t runQueue(Batch& batch, std::uint32_t queued) {
    const __m256i ascending = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i one = _mm256_set1_epi32(1);
    __m256i a[vectors];
    __m256i b[vectors];
    __m256i position[vectors];
    std::uint32_t next = 0;
    for (int v = 0; v < vectors; ++v, next += 8) {
        a[v] = load(batch.queueA + next);
        b[v] = load(batch.queueB + next);
        position[v] = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(next)), ascending);
    }
    std::uint32_t shared = 0;
    while (next < queued) {
        for (int s = 0; s < stepsPerCheck; ++s) {
            for (int v = 0; v < vectors; ++v) {
                gcdStep(a[v], b[v]);
            }
        }
        for (int v = 0; v < vectors; ++v) {
            const __m256i done = harvest(a[v], b[v], position[v], batch.shared, shared);
            const unsigned doneMask = laneMask(done);
            const __m256i spread =
                _mm256_load_si256(reinterpret_cast<const __m256i*>(laneTables.expand[doneMask]));
            a[v] = _mm256_blendv_epi8(
                a[v], _mm256_permutevar8x32_epi32(load(batch.queueA + next), spread), done);
            b[v] = _mm256_blendv_epi8(
                b[v], _mm256_permutevar8x32_epi32(load(batch.queueB + next), spread), done);
            position[v] = _mm256_blendv_epi8(
                position[v], _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(next)), spread),
                done);
            next += static_cast<std::uint32_t>(std::popcount(doneMask));
        }
    }
    // The queue is used up: finish what the lanes hold.
    for (;;) {
        unsigned allDone = 0xFF;
        for (int v = 0; v < vectors; ++v) {
            const __m256i done = harvest(a[v], b[v], position[v], batch.shared, shared);
            a[v] = _mm256_blendv_epi8(a[v], one, done);
            b[v] = _mm256_andnot_si256(done, b[v]);
            allDone &= laneMask(done);
        }
        if (allDone == 0xFF) {
            return shared;
        }
        for (int s = 0; s < stepsPerCheck; ++s) {
            for (int v = 0; v < vectors; ++v) {
                gcdStep(a[v], b[v]);
            }
        }
    }
}

// The candidates first .. first + count - 1 (count a multiple of 8), appended to the list.
PHI_AVX2 void scanBatch(const Remainders& remainders, std::uint32_t first, std::uint32_t count,
                        Batch& batch, CoprimeList& list) {
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ascending = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    std::uint32_t queued = 0;
    // Each group: pairs that share a factor 2 or have r = 0 (gcd = k > 1) are not coprime; pairs
    // whose odd parts include a 1 are; all others are queued for the gcd, odd parts only.
    for (std::uint32_t i = 0; i < count; i += 8) {
        const __m256i place = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(i)), ascending);
        const __m256i k = _mm256_add_epi32(place, _mm256_set1_epi32(static_cast<int>(first)));
        const __m256i r =
            _mm256_set_m128i(remainders.of(_mm256_cvtepi32_pd(_mm256_extracti128_si256(k, 1))),
                             remainders.of(_mm256_cvtepi32_pd(_mm256_castsi256_si128(k))));
        const __m256i oddK = shiftOutTwos(k, k);
        const __m256i oddR = shiftOutTwos(r, r);
        const __m256i refused =
            _mm256_or_si256(_mm256_cmpeq_epi32(_mm256_and_si256(_mm256_or_si256(k, r), one), zero),
                            _mm256_cmpeq_epi32(r, zero));
        const __m256i unit =
            _mm256_or_si256(_mm256_cmpeq_epi32(oddK, one), _mm256_cmpeq_epi32(oddR, one));
        // Queued pairs count as coprime until their gcd says otherwise.
        store(batch.flags + i, _mm256_andnot_si256(refused, _mm256_set1_epi32(-1)));
        const unsigned open = ~laneMask(_mm256_or_si256(refused, unit)) & 0xFFU;
        const __m256i pick =
            _mm256_load_si256(reinterpret_cast<const __m256i*>(laneTables.compress[open]));
        store(batch.queueA + queued, _mm256_permutevar8x32_epi32(oddK, pick));
        store(batch.queueB + queued, _mm256_permutevar8x32_epi32(oddR, pick));
        store(batch.queueIndex + queued, _mm256_permutevar8x32_epi32(place, pick));
        queued += static_cast<std::uint32_t>(std::popcount(open));
    }
    std::fill_n(batch.queueA + queued, queuePadding, 1U);
    std::fill_n(batch.queueB + queued, queuePadding, 0U);
    const std::uint32_t shared = runQueue(batch, queued);
    for (std::uint32_t j = 0; j < shared; ++j) {
        batch.flags[batch.queueIndex[batch.shared[j]]] = 0;
    }
    // The flags, in order, become list entries; each group stores eight and keeps its count.
    std::int32_t* out = list.tail(count + 8);
    std::uint32_t added = 0;
    for (std::uint32_t i = 0; i < count; i += 8) {
        const __m256i k =
            _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(first + i)), ascending);
        const unsigned keep = ~laneMask(_mm256_cmpeq_epi32(load(batch.flags + i), zero)) & 0xFFU;
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(out + added),
            _mm256_permutevar8x32_epi32(
                k, _mm256_load_si256(reinterpret_cast<const __m256i*>(laneTables.compress[keep]))));
        added += static_cast<std::uint32_t>(std::popcount(keep));
    }
    list.extend(added);
}

} // namespace

PHI_AVX2 void scanCoprimesAvx2(std::uint64_t n, std::uint32_t first, std::uint32_t last,
                               CoprimeList& list) {
    std::uint32_t k = first;
    if (k < firstVectorCandidate) {
        const std::uint32_t end = std::min(last, firstVectorCandidate - 1);
        scanCoprimesPortable(n, k, end, list);
        if (end == last) {
            return;
        }
        k = end + 1;
    }
    const Remainders remainders(n);
    Batch batch;
    while (last - k + 1 >= 8) {
        const std::uint32_t count = std::min(batchSize, (last - k + 1) & ~7U);
        scanBatch(remainders, k, count, batch, list);
        k += count;
    }
    if (k <= last) {
        scanCoprimesPortable(n, k, last, list);
    }
}

} // namespace phi
