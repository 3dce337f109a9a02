// The coprime list of n: n factored, then the bitmap sieved, on threads for a long list.
#include "numtheory/coprimes_up_to.hpp"

#include "numtheory/list/coprime_count.hpp"
#include "numtheory/list/coprime_sieve.hpp"
#include "numtheory/list/list_tuning.hpp"
#include "platform/memory/list_memory.hpp"
#include "platform/worker_threads.hpp"

#include <algorithm>
#include <atomic>

namespace phi {

namespace {

// Ranges per thread: enough that a thread slowed by other work on the machine delays no one.
constexpr std::size_t rangesPerThread = 8;

// The bitmap's pages are given their memory a range at once (readyListPages) by a sieve of one
// or two threads: the list of 2147483647 took 1.05 s against 1.08 s on one processor, 0.64 s
// against 0.69 s on two. By more threads at once it cost time (phi 223092870 took 37 ms against
// 26 ms on 15 processors), and each of them faults its own range in anyway.
constexpr unsigned mostThreadsReadyingPages = 2;

struct SharedSieve {
    const CoprimeSieve& sieve;
    std::uint64_t* words;
    std::size_t wordCount;
    std::size_t rangeWords;
    unsigned threads;
    std::size_t segmentWords;
    bool readyPages;
    std::atomic<std::size_t> nextRange{0};
};

// The ranges in the order they are taken: the bitmap is cut into one row of ranges per thread,
// and the k-th taken is range k / threads of row k % threads, so that threads which sieve at the
// same time write far apart. Faulting pages in beside each other, they waited on the lock of the
// page table they shared: the list of 223092870 took 4.9 ms against 3.3 ms so, on 15 processors.
std::size_t rangeTaken(const SharedSieve& shared, std::size_t taken) noexcept {
    return taken % shared.threads * rangesPerThread + taken / shared.threads;
}

void sieveRanges(void* context) noexcept {
    auto& shared = *static_cast<SharedSieve*>(context);
    for (;;) {
        const std::size_t taken = shared.nextRange.fetch_add(1, std::memory_order_relaxed);
        if (taken >= std::size_t{shared.threads} * rangesPerThread) {
            return;
        }
        const std::size_t first = rangeTaken(shared, taken) * shared.rangeWords;
        if (first >= shared.wordCount) { // the bitmap ends in an earlier row
            continue;
        }
        const std::size_t words = std::min(shared.rangeWords, shared.wordCount - first);
        if (shared.readyPages) {
            readyListPages(shared.words + first, words * sizeof(std::uint64_t));
        }
        shared.sieve.fill(shared.words, first, words, shared.segmentWords);
    }
}

} // namespace

CoprimeList coprimesUpTo(std::uint64_t n) {
    if (n == 0) {
        return {};
    }
    const std::uint32_t last = lastCandidateFor(n);
    const PrimeFactors factors = distinctPrimeFactors(n);
    CoprimeList list(last);
    const CoprimeSieve sieve(factors, last);
    const ListTuning& tuning = listTuning();
    const std::span<std::uint64_t> words = list.words();
    const unsigned threads = threadsWorthHaving(last, tuning.sieveCandidatesPerThread);
    if (threads == 1) {
        readyListPages(words.data(), words.size_bytes());
        sieve.fill(words.data(), 0, words.size(), tuning.segmentWords);
    } else {
        // Whole segments per range, so that no segment is cut short but the last.
        const std::size_t ranges = std::size_t{threads} * rangesPerThread;
        const std::size_t segments = (words.size() + tuning.segmentWords - 1) / tuning.segmentWords;
        SharedSieve shared{sieve,
                           words.data(),
                           words.size(),
                           (segments + ranges - 1) / ranges * tuning.segmentWords,
                           threads,
                           tuning.segmentWords,
                           threads <= mostThreadsReadyingPages};
        // Joining the threads orders their words before everything that reads the list.
        platform::runOnWorkerThreads(threads, sieveRanges, &shared);
    }
    list.complete(CoprimeCount(factors).upTo(last));
    return list;
}

std::uint32_t coprimeCountFor(std::uint64_t n) noexcept {
    return n == 0 ? 0 : CoprimeCount(distinctPrimeFactors(n)).upTo(lastCandidateFor(n));
}

} // namespace phi
