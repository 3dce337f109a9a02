// The memory budget of the program's big blocks (the coprime list, the big integers' limbs): the
// most they may take together, so that memory the process can never have is refused as an
// allocation failure instead of being granted and then ending the run by the kernel's OOM kill.
#pragma once

#include <cstdint>
#include <optional>

namespace phi::platform {

/// What bounds the memory of the process; an absent entry bounds nothing.
struct MemoryLimits {
    std::optional<std::uint64_t> addressSpace; // RLIMIT_AS
    std::uint64_t addressSpaceInUse = 0;       // already mapped when the limits were read
    /// The least room the memory limits of the own cgroup's path leave for this process: each
    /// limit less what others already use below it.
    std::optional<std::uint64_t> cgroup;
    /// The room the machine leaves for this process: the memory it has available, with free
    /// swap, this process's own included, at most its memory plus swap.
    std::optional<std::uint64_t> machine;
};

/// The bytes the big blocks may take in all under these limits: the least room any limit leaves,
/// less a headroom for the rest of the process below a cgroup's limit or the machine's memory.
/// Absent when nothing bounds memory.
std::optional<std::uint64_t> budgetFor(const MemoryLimits& limits) noexcept;

/// Makes the budget of the limits the process runs under apply: they are read (readMemoryLimits)
/// when the blocks first grow past a megabyte, and again each time they grow past twice the size
/// at which they were last read or by more than a quarter of the room that reading left
/// (whichever comes first, and at least a megabyte further), so that memory others take or give
/// back meanwhile is seen.
/// Until the first read, or without it, there is no budget and every take succeeds.
void armMemoryBudget() noexcept;

/// For tests: arms the budget as armMemoryBudget does, with `readLimits` read in place of the
/// system's limits (it is given the bytes the blocks take). Without a reader, the system's.
void armMemoryBudgetWith(MemoryLimits (*readLimits)(std::uint64_t blockBytes) noexcept) noexcept;

/// Makes the budget of these limits the one that applies from now on, instead of the process's;
/// nothing is read any more.
void installMemoryBudget(const MemoryLimits& limits) noexcept;

/// Takes `bytes` from the budget; false, taking nothing, when they do not fit in what is left.
bool takeBudget(std::uint64_t bytes) noexcept;

/// Takes `most` bytes, or less where the budget is short, but never fewer than `least`; returns
/// what was taken, 0 when not even `least` fits.
std::uint64_t takeBudgetUpTo(std::uint64_t least, std::uint64_t most) noexcept;

/// Gives back bytes taken earlier.
void returnBudget(std::uint64_t bytes) noexcept;

/// What the blocks take now.
std::uint64_t budgetTaken() noexcept;

/// The most the blocks have taken at once so far: what the budget saw of the run's peak.
std::uint64_t mostBudgetTaken() noexcept;

/// Whether `bytes` more would fit in what is left now, reading the limits again where the blocks
/// would grow that far; nothing is taken, so a later take may still be refused.
bool budgetHasRoomFor(std::uint64_t bytes) noexcept;

/// Whether one block of `bytes` could fit in the whole budget, ignoring what is taken now.
bool budgetCouldHold(std::uint64_t bytes) noexcept;

} // namespace phi::platform
