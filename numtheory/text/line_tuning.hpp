// How the phi line's work is cut up: its threads, the parts of its index, its stretches and the
// way its blocks are formed.
#pragma once

#include "numtheory/text/former_level.hpp"

#include <cstddef>
#include <cstdint>

namespace phi {

/// The sizes that decide how a list's line is formed; how many threads it may take at most is
/// the list's (ListTuning). The program keeps the defaults; tests set small ones so that short
/// lines cross every boundary. Not for users: there is no setting of the program behind it.
struct LineTuning {
    /// The line is formed on several threads when it has at least twice this many candidates.
    std::uint32_t lineCandidatesPerThread = std::uint32_t{1} << 20;
    /// The line's index is counted on several (at most the line's) when the list has at least twice
    /// this many: counting is quick, and a short list's threads would cost more than they save.
    std::uint32_t indexCandidatesPerThread = std::uint32_t{1} << 24;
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
};

/// The sizes in force.
const LineTuning& lineTuning() noexcept;

/// Makes these sizes the ones in force; only for tests and benchmarks, before any line is formed.
void setLineTuning(const LineTuning& tuning) noexcept;

} // namespace phi
