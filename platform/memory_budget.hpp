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
    std::optional<std::uint64_t> cgroup;       // the least limit of the own cgroup's path
    std::optional<std::uint64_t> ramAndSwap;   // installed memory plus swap space
};

/// The bytes the big blocks may take in all under these limits: the least room any limit leaves,
/// less a headroom for the rest of the process below a cgroup's limit or the machine's memory.
/// Absent when nothing bounds memory.
std::optional<std::uint64_t> budgetFor(const MemoryLimits& limits) noexcept;

/// Makes the budget of the limits the process runs under apply: they are read (readMemoryLimits)
/// when the blocks first grow past a megabyte. Until then, or without it, there is no budget and
/// every take succeeds.
void armMemoryBudget() noexcept;

/// Makes the budget of these limits the one that applies from now on, instead of the process's.
void installMemoryBudget(const MemoryLimits& limits) noexcept;

/// Takes `bytes` from the budget; false, taking nothing, when they do not fit in what is left.
bool takeBudget(std::uint64_t bytes) noexcept;

/// Takes `most` bytes, or less where the budget is short, but never fewer than `least`; returns
/// what was taken, 0 when not even `least` fits.
std::uint64_t takeBudgetUpTo(std::uint64_t least, std::uint64_t most) noexcept;

/// Gives back bytes taken earlier.
void returnBudget(std::uint64_t bytes) noexcept;

/// Whether one block of `bytes` could fit in the whole budget, ignoring what is taken now.
bool budgetCouldHold(std::uint64_t bytes) noexcept;

} // namespace phi::platform
