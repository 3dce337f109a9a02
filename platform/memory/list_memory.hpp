// Where the coprime list gets its memory: the one place that asks the system for it, and where
// the list's blocks are counted against the memory budget.
#pragma once

#include <cstddef>

namespace phi {

/// The system's page size in bytes, a power of two: blocks of whole pages waste none of it.
std::size_t listMemoryPageBytes() noexcept;

/// How large a block of `oldBytes` (0: none yet) may become: `wantedBytes`, or less where the
/// memory budget is short, but never below `neededBytes`; whole pages. 0 when not even
/// `neededBytes` fits. Only advice: another thread may take the room before the block grows.
std::size_t affordableListBytes(std::size_t oldBytes, std::size_t neededBytes,
                                std::size_t wantedBytes) noexcept;

/// A writable block of the given size, or nullptr when the system or the budget refuses it.
void* acquireListMemory(std::size_t bytes) noexcept;

/// The block grown from oldBytes to newBytes with its contents kept, possibly at a new address,
/// or nullptr when the system or the budget refuses; the old block is then untouched.
void* growListMemory(void* block, std::size_t oldBytes, std::size_t newBytes) noexcept;

void releaseListMemory(void* block, std::size_t bytes) noexcept;

/// Gives the pages of the `bytes` at `from`, inside a block of acquireListMemory, their memory at
/// once where the system can (Linux), so that a thread about to write them all meets no page
/// fault on the way; where it cannot or refuses, the writes fault as ever. Changes no byte.
void readyListPages(void* from, std::size_t bytes) noexcept;

/// Gives the memory of the whole pages among the `bytes` at `from`, inside a block of
/// acquireListMemory, back to the system at once where it can (Linux): they read as zeros from
/// then on, and no byte outside them changes. Where it cannot or refuses, nothing changes. The
/// block stays counted by the memory budget, whole, until it is released.
void giveBackListPages(void* from, std::size_t bytes) noexcept;

} // namespace phi
