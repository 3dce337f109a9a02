// The scan of every candidate up to n, capped at the largest 32-bit signed value, by the fastest
// kernel; a long scan on every processor the process may use.
#include "numtheory/coprimes_up_to.hpp"

#include "numtheory/coprime_kernels.hpp"
#include "numtheory/parallel_coprime_scan.hpp"
#include "platform/worker_threads.hpp"

#include <algorithm>
#include <atomic>

namespace phi {

namespace {

// A thread pays for itself once it has some million candidates (a few milliseconds of scan)
// against the tens of microseconds it takes to start it and to count where its parts begin;
// shorter scans, and every scan on a machine with one processor, stay on the calling thread.
constexpr std::uint32_t candidatesPerThread = std::uint32_t{1} << 20;
// Ranges per thread: enough that a thread slowed by other work on the machine delays no one.
constexpr std::uint32_t rangesPerThread = 8;

std::atomic<unsigned> threadLimit{platform::largestWorkerCount + 1};

} // namespace

void limitCoprimeScanThreads(unsigned limit) noexcept {
    threadLimit.store(std::max(limit, 1U), std::memory_order_relaxed);
}

CoprimeList coprimesUpTo(std::uint64_t n) {
    CoprimeList list;
    if (n == 0) {
        return list;
    }
    const std::uint32_t last = lastCandidateFor(n);
    const CoprimeKernel& kernel = fastestCoprimeKernel();
    const std::uint32_t threadsWorthIt = last / candidatesPerThread;
    if (threadsWorthIt >= 2 && !platform::addressSpaceLimited()) {
        const unsigned threads = std::min({threadsWorthIt, platform::usableProcessors(),
                                           threadLimit.load(std::memory_order_relaxed)});
        if (threads >= 2) {
            const std::uint32_t ranges = threads * rangesPerThread;
            return scanOnThreads(n, last, kernel, threads, (last + ranges - 1) / ranges);
        }
    }
    kernel.scan(n, 1, last, list);
    return list;
}

} // namespace phi
