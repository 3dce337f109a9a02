// The coprime scan on several threads, each range written straight into its place in one list.
//
// How the parts are joined: they never need to be. Where the coprimes of the candidates
// a .. b start in the list is the count of those below a, and inclusion and exclusion over the
// prime factors of n gives that count exactly, in well under a millisecond (CoprimeCount). So
// the calling thread reserves the whole list once, at its final length, and each range is
// scanned into its own part of it, which no other thread touches. The list is neither copied nor
// remapped; the reservation is no larger than the one the list reaches when it grows on one
// thread, and the memory the process uses is the list itself.
//
// A kernel asks for room a block at a time and may store a few entries past those it keeps, so
// a range's part, if filled to its end in place, would let those stores fall into the next
// range's part. Each range's last candidates therefore go to a small list of the thread's own,
// enough of them that every reservation made while the rest of the part is filled stays inside
// the part, and their few kilobytes are copied to the part's end afterwards.
//
// Threads take ranges from a shared counter, several per thread, so that a thread slowed by the
// rest of the machine holds up no one. A range that fails (memory refused, a kernel asking for
// more room than its part holds) stops every thread before its next range, and the caller then
// scans on its own: where one thread gets the memory the program still succeeds.
#include "numtheory/parallel_coprime_scan.hpp"

#include "numtheory/coprime_count.hpp"
#include "platform/worker_threads.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

namespace phi {

namespace {

// A range whose entries do not come out as counted: a fault, never an answer.
struct CountMismatch {};

struct SharedScan {
    std::uint64_t n;
    std::uint32_t last;
    const CoprimeKernel& kernel;
    const CoprimeCount& count;
    std::int32_t* list;
    std::uint32_t rangeLength;
    std::uint32_t rangeCount;
    std::atomic<std::uint32_t> nextRange{0};
    std::atomic<bool> failed{false};
};

void scanRange(const SharedScan& scan, std::uint32_t range, CoprimeList& ownList) {
    const std::uint64_t firstWide = std::uint64_t{range} * scan.rangeLength + 1;
    const auto first = static_cast<std::uint32_t>(firstWide);
    const auto last = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(firstWide + scan.rangeLength - 1, scan.last));
    const std::uint32_t start = scan.count.upTo(first - 1);
    const std::uint32_t end = scan.count.upTo(last);
    std::int32_t* const part = scan.list + start;

    // The in-place candidates are first .. split, the thread's own list takes split + 1 .. last.
    std::uint32_t ownCandidates = 8192;
    std::uint32_t split = 0;
    while (true) {
        split = last - first + 1 > ownCandidates ? last - ownCandidates : first - 1;
        if (split < first || end - scan.count.upTo(split) >= largestKernelReservation) {
            break;
        }
        ownCandidates *= 2;
    }
    std::uint32_t inPlaceLength = 0;
    if (split >= first) {
        CoprimeList inPlace = CoprimeList::inPlace(part, end - start);
        scan.kernel.scan(scan.n, first, split, inPlace);
        inPlaceLength = inPlace.length();
        if (inPlaceLength != scan.count.upTo(split) - start) {
            throw CountMismatch{};
        }
    }
    ownList.clear();
    scan.kernel.scan(scan.n, split + 1, last, ownList);
    if (inPlaceLength + ownList.length() != end - start) {
        throw CountMismatch{};
    }
    std::memcpy(part + inPlaceLength, ownList.elements().data(),
                std::size_t{ownList.length()} * sizeof(std::int32_t));
}

void scanRanges(void* context) noexcept {
    auto& scan = *static_cast<SharedScan*>(context);
    try {
        CoprimeList ownList;
        while (!scan.failed.load(std::memory_order_relaxed)) {
            const std::uint32_t range = scan.nextRange.fetch_add(1, std::memory_order_relaxed);
            if (range >= scan.rangeCount) {
                return;
            }
            scanRange(scan, range, ownList);
        }
    } catch (...) {
        scan.failed.store(true, std::memory_order_relaxed);
    }
}

} // namespace

std::optional<CoprimeList> tryScanOnThreads(std::uint64_t n, std::uint32_t last,
                                            const CoprimeKernel& kernel, unsigned threads,
                                            std::uint32_t rangeLength) {
    try {
        const CoprimeCount count(n);
        const std::uint32_t length = count.upTo(last);
        CoprimeList list;
        SharedScan scan{
            n,
            last,
            kernel,
            count,
            list.tail(length),
            rangeLength,
            static_cast<std::uint32_t>((std::uint64_t{last} + rangeLength - 1) / rangeLength)};
        // Joining the threads orders their writes to the list before everything that follows.
        platform::runOnWorkerThreads(std::min(threads, scan.rangeCount), scanRanges, &scan);
        if (scan.failed.load(std::memory_order_relaxed)) {
            return std::nullopt;
        }
        list.extend(length);
        return list;
    } catch (...) { // the list's reservation was refused
        return std::nullopt;
    }
}

CoprimeList scanOnThreads(std::uint64_t n, std::uint32_t last, const CoprimeKernel& kernel,
                          unsigned threads, std::uint32_t rangeLength) {
    if (auto list = tryScanOnThreads(n, last, kernel, threads, rangeLength)) {
        return std::move(*list);
    }
    CoprimeList list;
    kernel.scan(n, 1, last, list);
    return list;
}

} // namespace phi
