// How the coprime list's work is cut up: its threads and its sieve's segments.
#pragma once

#include <cstdint>

namespace phi {

/// The sizes that decide how the list is built, and how many threads any work on it may take
/// (the line's own sizes are LineTuning's). The program keeps the defaults; tests set small ones
/// so that small lists cross every boundary, and the one-thread benchmark sets one thread. Not
/// for users: there is no setting of the program behind it.
struct ListTuning {
    /// A list is sieved on several threads when it has at least twice this many candidates. Most
    /// of a sieve's time is the first touch of its bitmap's pages, which threads share well: a
    /// thread for each 2^22 (512 KiB of bitmap) took `phi 100000007` in 27.4 ms against 28.8 ms
    /// with one for each 2^24, run after the baseline as the comparison does.
    std::uint32_t sieveCandidatesPerThread = std::uint32_t{1} << 22;
    /// Words of the bitmap sieved at a time: 32 KiB, a first-level cache.
    std::uint32_t segmentWords = 4096;
    /// The most threads any of the list's work takes (its sieve, its line, the line's index), the
    /// calling one included.
    unsigned threadLimit = 256;
    /// Where not 0, this many threads for any work worth two, however many processors the
    /// process may use: for tests of many threads on a machine with few processors.
    unsigned forcedThreads = 0;
};

/// The sizes in force.
const ListTuning& listTuning() noexcept;

/// Makes these sizes the ones in force; only for tests and benchmarks, before any list is made.
void setListTuning(const ListTuning& tuning) noexcept;

/// The threads worth having for work on `candidates` candidates at `perThread` each: 1 below
/// two threads' worth, under an address-space limit (the threads' stacks would take address space
/// that the memory budget does not see) and on one processor; otherwise up to the processors the
/// process may use and the limit.
unsigned threadsWorthHaving(std::uint32_t candidates, std::uint32_t perThread) noexcept;

} // namespace phi
