// Where the coprime list gets its memory: the one place that asks the system for it.
#pragma once

#include <cstddef>

namespace phi {

/// The system's page size in bytes, a power of two: blocks of whole pages waste none of it.
std::size_t listMemoryPageBytes() noexcept;

/// A writable block of the given size, or nullptr when the system refuses it.
void* acquireListMemory(std::size_t bytes) noexcept;

/// The block grown from oldBytes to newBytes with its contents kept, possibly at a new address,
/// or nullptr when the system refuses; the old block is then untouched.
void* growListMemory(void* block, std::size_t oldBytes, std::size_t newBytes) noexcept;

void releaseListMemory(void* block, std::size_t bytes) noexcept;

} // namespace phi
