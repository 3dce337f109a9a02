// Where the big integers' blocks get their memory (GMP's limbs and FLINT's transforms): the one
// place that asks the system for it, and where those blocks are counted against the memory
// budget.
#pragma once

#include <cstddef>

namespace phi {

/// Blocks of at least this many bytes are mapped from the system on their own and unmapped the
/// moment they are freed; smaller ones come from the C heap. The C library's allocator keeps
/// freed memory of its heap resident, and glibc moves its own threshold for mapping up as mapped
/// blocks are freed (or as GLIBC_TUNABLES sets it), so a big block left to it could stay with
/// the process after the budget has been given it back.
inline constexpr std::size_t mappedNumberBytes = std::size_t{128} << 10;

/// What the budget counts for a block of `bytes`: whole pages for a mapped block, since that is
/// what the system holds for it.
std::size_t countedNumberBytes(std::size_t bytes) noexcept;

/// A writable block of `bytes` (at least 1), or nullptr when the budget or the system refuses
/// it.
void* acquireNumberMemory(std::size_t bytes) noexcept;

/// The block of `oldBytes` resized to `newBytes` (both at least 1) with the contents that both
/// sizes hold, possibly at a new address; nullptr when the budget or the system refuses, and the
/// old block is then untouched.
void* resizeNumberMemory(void* block, std::size_t oldBytes, std::size_t newBytes) noexcept;

/// Makes the pages of a mapped block resident in one call, where the system can, instead of one
/// fault each at its first write; a smaller block, or a system without the call, is left as it is.
void readyNumberPages(void* block, std::size_t bytes) noexcept;

/// Frees a block of `bytes` from acquireNumberMemory or resizeNumberMemory, and gives its count
/// back to the budget.
void releaseNumberMemory(void* block, std::size_t bytes) noexcept;

} // namespace phi
