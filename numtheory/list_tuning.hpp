// How the coprime list's work is cut up: threads, sieve segments and the parts of its line.
#pragma once

#include "numtheory/former_level.hpp"

#include <cstdint>

namespace phi {

/// The sizes that decide how the list is built and its line formed. The program keeps the
/// defaults; tests set small ones so that small lists cross every boundary, and the one-thread
/// benchmark sets one thread. Not for users: there is no setting of the program behind it.
struct ListTuning {
    /// A list is sieved on several threads when it has at least twice this many candidates. Most
    /// of a sieve's time is the first touch of its bitmap's pages, which threads share well: a
    /// thread for each 2^22 (512 KiB of bitmap) took `phi 100000007` in 27.4 ms against 28.8 ms
    /// with one for each 2^24, run after the baseline as the comparison does.
    std::uint32_t sieveCandidatesPerThread = std::uint32_t{1} << 22;
    /// Its line is formed on several threads when it has at least twice this many candidates.
    std::uint32_t lineCandidatesPerThread = std::uint32_t{1} << 20;
    /// The line's index is counted on several (at most the line's) when the list has at least twice
    /// this many: counting is quick, and a short list's threads would cost more than they save.
    std::uint32_t indexCandidatesPerThread = std::uint32_t{1} << 24;
    /// Words of the bitmap sieved at a time: 32 KiB, a first-level cache.
    std::uint32_t segmentWords = 4096;
    /// Blocks of 1000 candidates per part of the line's index, from which a stretch's place is
    /// found.
    std::uint32_t partBlocks = 32;
    /// How dense blocks of the line are formed: the widest way the processor has, or one forced.
    FormerLevel formerLevel = FormerLevel::best;
    /// Stream buffers per stretch of the line that one thread forms at a time: 1 MiB, so that
    /// handing a stretch from the thread that forms it to the one that writes it, a wake-up at
    /// most, costs little against writing it (with 512 KiB the line to /dev/null took a third
    /// longer, with 128 KiB twice as long).
    std::uint32_t lineStretchBlocks = 64;
    /// Where the line is the last use of its list, the bitmap's pages that the line's threads have
    /// passed go back to the system this many bytes at a time (whole pages of them): 2 MiB, a
    /// page table's, so that few calls give back most of the list before the process ends.
    std::size_t giveBackBytes = std::size_t{1} << 21;
    /// The most threads either takes, the calling one included.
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
