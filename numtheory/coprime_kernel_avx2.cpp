// The AVX2 coprime kernel: n mod k exactly in double precision, then binary gcds in eight-lane
// vectors, run in rounds of fixed length over a queue that keeps only the unfinished pairs.
//
// Every function here is compiled for AVX2 through its target attribute, never through a
// command-line flag, so that nothing in this file can leak AVX2 code into the rest of the
// program; it runs only where runnableCoprimeKernels found the instructions.
#include "failure/out_of_memory_error.hpp"
#include "numtheory/coprime_kernels.hpp"

#include <algorithm>
#include <bit>
#include <memory>
#include <new>

#include <immintrin.h>

#define PHI_AVX2 __attribute__((target("avx2,fma,bmi,bmi2,popcnt")))

namespace phi {

namespace {

// For lane masks: the lanes picked by a mask, moved to the front in order; as vpermd index
// vectors.
struct LaneTables {
    alignas(32) std::uint32_t compress[256][8];
};

constexpr LaneTables makeLaneTables() {
    LaneTables tables{};
    for (std::uint32_t mask = 0; mask < 256; ++mask) {
        std::uint32_t picked = 0;
        for (std::uint32_t lane = 0; lane < 8; ++lane) {
            if ((mask >> lane & 1U) != 0) {
                tables.compress[mask][picked] = lane;
                ++picked;
            }
        }
    }
    return tables;
}

constexpr LaneTables laneTables = makeLaneTables();

// Candidates below this go to the portable kernel (see Remainders for why).
constexpr std::uint32_t firstVectorCandidate = 8192;
// Vectors of lanes in flight: six hide the latency of one gcd step behind the others and still
// leave room in the sixteen vector registers.
constexpr std::uint32_t vectors = 6;
// Candidates per group, the vectors in flight together.
constexpr std::uint32_t groupSize = 8 * vectors;
// Candidates per batch, a multiple of 8: few enough that a batch's working set stays in the
// first-level cache.
constexpr std::uint32_t batchSize = 1024;
// gcd steps of the first round and of each later one. Pairs of odd values below 2^27 take some
// 16 steps on average, and values up to 2^31 some 19, rarely more than 25; each round ends in a
// look at every lane, which costs about two steps, so the first round is long, its length set by
// the size of the candidates, and the later ones short.
constexpr int firstRoundStepsBelow2To27 = 17;
constexpr int firstRoundStepsAbove = 20;
constexpr int laterRoundSteps = 2;
// Entries after a queue: the padding to a whole group and one vector's store past the end.
constexpr std::uint32_t queuePadding = groupSize + 8;

PHI_AVX2 inline __m256i load(const std::uint32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

PHI_AVX2 inline void store(std::uint32_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

PHI_AVX2 inline unsigned laneMask(__m256i v) {
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(v)));
}

PHI_AVX2 inline __m256i compressTable(unsigned mask) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(laneTables.compress[mask]));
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
// A pair reaches (0, g) when a = b = g, then (g, 0), where it stays. Both differences are formed
// at once, so that the lowest set bit, the longest chain, waits for one operation less.
PHI_AVX2 inline void gcdStep(__m256i& a, __m256i& b) {
    const __m256i difference = _mm256_sub_epi32(a, b);
    const __m256i negated = _mm256_sub_epi32(b, a);
    b = _mm256_min_epu32(a, b);
    const __m256i lowest = _mm256_and_si256(difference, negated);
    const __m256i exponent = _mm256_srli_epi32(_mm256_castps_si256(_mm256_cvtepi32_ps(lowest)), 23);
    a = _mm256_srlv_epi32(_mm256_abs_epi32(difference),
                          _mm256_sub_epi32(exponent, _mm256_set1_epi32(127)));
}

// The odd primes up to 13 that divide n, as tests on k: p divides k exactly when k times the
// inverse of p modulo 2^32 is at most (2^32 - 1) / p. A k they divide is not coprime, and needs
// no gcd.
struct SmallFactors {
    __m256i inverse[5];
    __m256i limit[5];
    int count = 0;

    PHI_AVX2 explicit SmallFactors(std::uint64_t n) {
        for (const std::uint32_t p : {3U, 5U, 7U, 11U, 13U}) {
            if (n % p == 0) {
                std::uint32_t inv = p; // Newton's iteration doubles the correct low bits
                for (int i = 0; i < 4; ++i) {
                    inv *= 2U - p * inv;
                }
                inverse[count] = _mm256_set1_epi32(static_cast<int>(inv));
                limit[count] = _mm256_set1_epi32(static_cast<int>(UINT32_MAX / p));
                ++count;
            }
        }
    }

    PHI_AVX2 __m256i divide(__m256i k) const {
        __m256i divided = _mm256_setzero_si256();
        for (int j = 0; j < count; ++j) {
            const __m256i product = _mm256_mullo_epi32(k, inverse[j]);
            divided = _mm256_or_si256(
                divided, _mm256_cmpeq_epi32(_mm256_min_epu32(product, limit[j]), product));
        }
        return divided;
    }
};

struct Batch {
    alignas(32) std::uint32_t flags[batchSize];                     // nonzero: coprime
    alignas(32) std::uint32_t queueA[batchSize + queuePadding];     // pairs still running ...
    alignas(32) std::uint32_t queueB[batchSize + queuePadding];     // ...
    alignas(32) std::uint32_t queuePlace[batchSize + queuePadding]; // ... and their k's places
    alignas(32) std::uint32_t shared[batchSize + 8]; // places of the pairs not coprime
};

// Where the pairs of a group go after their steps. The queue holds the pairs without their twos,
// so a pair's gcd is gcd(k, n mod k) itself. A lane is done when one of its pair is 0 (the other
// is then the gcd, and stays) or 1 (the gcd is then 1): the places of the done pairs whose gcd is
// not 1 go to `shared`, and the pairs not done go back to the queue at `kept`, in order.
struct Sorter {
    Batch& batch;
    std::uint32_t kept = 0;
    std::uint32_t shared = 0;

    PHI_AVX2 void sort(__m256i a, __m256i b, __m256i place) {
        const __m256i smaller = _mm256_min_epu32(a, b);
        const __m256i done = _mm256_cmpgt_epi32(_mm256_set1_epi32(2), smaller);
        // With a 0 in the pair, a | b is the other value, the gcd.
        const __m256i notCoprime =
            _mm256_and_si256(_mm256_cmpeq_epi32(smaller, _mm256_setzero_si256()),
                             _mm256_cmpgt_epi32(_mm256_or_si256(a, b), _mm256_set1_epi32(1)));
        const unsigned notCoprimeMask = laneMask(notCoprime);
        store(batch.shared + shared,
              _mm256_permutevar8x32_epi32(place, compressTable(notCoprimeMask)));
        shared += static_cast<std::uint32_t>(std::popcount(notCoprimeMask));
        const unsigned running = ~laneMask(done) & 0xFFU;
        const __m256i pick = compressTable(running);
        store(batch.queueA + kept, _mm256_permutevar8x32_epi32(a, pick));
        store(batch.queueB + kept, _mm256_permutevar8x32_epi32(b, pick));
        store(batch.queuePlace + kept, _mm256_permutevar8x32_epi32(place, pick));
        kept += static_cast<std::uint32_t>(std::popcount(running));
    }
};

// One round: every queued pair takes `steps` gcd steps, and the queue keeps those still
// running. Past the queue's end the lanes take (1, 0), a pair that is done and coprime, so it is
// neither reported nor kept. A group is read whole before its pairs go back, and they go back no
// further than where it was read, so the queue is sorted in place. The counts are kept in a
// local copy, which the vector stores cannot alias.
template <int steps> PHI_AVX2 void runRound(Sorter& queue) {
    Sorter sorter = queue;
    Batch& batch = sorter.batch;
    const std::uint32_t queued = sorter.kept;
    std::fill_n(batch.queueA + queued, groupSize, 1U);
    std::fill_n(batch.queueB + queued, groupSize, 0U);
    sorter.kept = 0;
    for (std::uint32_t i = 0; i < queued; i += groupSize) {
        __m256i a[vectors];
        __m256i b[vectors];
        __m256i place[vectors];
        for (std::uint32_t v = 0; v < vectors; ++v) {
            a[v] = load(batch.queueA + i + 8 * v);
            b[v] = load(batch.queueB + i + 8 * v);
            place[v] = load(batch.queuePlace + i + 8 * v);
        }
#pragma GCC unroll 32
        for (int s = 0; s < steps; ++s) {
            for (std::uint32_t v = 0; v < vectors; ++v) {
                gcdStep(a[v], b[v]);
            }
        }
        for (std::uint32_t v = 0; v < vectors; ++v) {
            sorter.sort(a[v], b[v], place[v]);
        }
    }
    queue.kept = sorter.kept;
    queue.shared = sorter.shared;
}

// Rounds until no pair runs: a long first one, which few pairs outlast by much, then short ones.
template <int firstRoundSteps> PHI_AVX2 void runQueue(Sorter& sorter) {
    if (sorter.kept != 0) {
        runRound<firstRoundSteps>(sorter);
    }
    while (sorter.kept != 0) {
        runRound<laterRoundSteps>(sorter);
    }
}

// The candidates first .. first + count - 1 (count a multiple of 8), appended to the list.
PHI_AVX2 void scanBatch(const Remainders& remainders, const SmallFactors& smallFactors,
                        std::uint32_t first, std::uint32_t count, Batch& batch, CoprimeList& list) {
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ascending = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    std::uint32_t queued = 0;
    // Pairs that share a factor 2, have r = 0 (gcd = k > 1) or a small odd prime factor are not
    // coprime; the others are queued on their odd parts, and count as coprime until their gcd
    // says otherwise.
    for (std::uint32_t i = 0; i < count; i += 8) {
        const __m256i place = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(i)), ascending);
        const __m256i k = _mm256_add_epi32(place, _mm256_set1_epi32(static_cast<int>(first)));
        const __m256i r =
            _mm256_set_m128i(remainders.of(_mm256_cvtepi32_pd(_mm256_extracti128_si256(k, 1))),
                             remainders.of(_mm256_cvtepi32_pd(_mm256_castsi256_si128(k))));
        const __m256i refused =
            _mm256_or_si256(_mm256_cmpeq_epi32(_mm256_and_si256(_mm256_or_si256(k, r), one), zero),
                            _mm256_or_si256(_mm256_cmpeq_epi32(r, zero), smallFactors.divide(k)));
        store(batch.flags + i, _mm256_andnot_si256(refused, _mm256_set1_epi32(-1)));
        const unsigned open = ~laneMask(refused) & 0xFFU;
        const __m256i pick = compressTable(open);
        store(batch.queueA + queued, _mm256_permutevar8x32_epi32(shiftOutTwos(k, k), pick));
        store(batch.queueB + queued, _mm256_permutevar8x32_epi32(shiftOutTwos(r, r), pick));
        store(batch.queuePlace + queued, _mm256_permutevar8x32_epi32(place, pick));
        queued += static_cast<std::uint32_t>(std::popcount(open));
    }
    Sorter sorter{batch, queued};
    if (first + count <= std::uint32_t{1} << 27) {
        runQueue<firstRoundStepsBelow2To27>(sorter);
    } else {
        runQueue<firstRoundStepsAbove>(sorter);
    }
    for (std::uint32_t j = 0; j < sorter.shared; ++j) {
        batch.flags[batch.shared[j]] = 0;
    }
    // The flags, in order, become list entries; each group stores eight and keeps its count.
    std::int32_t* out = list.tail(count + 8);
    std::uint32_t added = 0;
    for (std::uint32_t i = 0; i < count; i += 8) {
        const __m256i k =
            _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(first + i)), ascending);
        const unsigned keep = ~laneMask(_mm256_cmpeq_epi32(load(batch.flags + i), zero)) & 0xFFU;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + added),
                            _mm256_permutevar8x32_epi32(k, compressTable(keep)));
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
    const SmallFactors smallFactors(n);
    // 22 kB: on the heap, so that the scan runs on the smallest stacks too.
    const std::unique_ptr<Batch> batch(new (std::nothrow) Batch);
    if (!batch) {
        raiseOutOfMemory();
    }
    while (last - k + 1 >= 8) {
        const std::uint32_t count = std::min(batchSize, (last - k + 1) & ~7U);
        scanBatch(remainders, smallFactors, k, count, *batch, list);
        k += count;
    }
    if (k <= last) {
        scanCoprimesPortable(n, k, last, list);
    }
}

} // namespace phi
