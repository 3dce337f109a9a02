// The coprime scan spread over threads, each filling its own part of one list.
#pragma once

#include "numtheory/coprime_kernels.hpp"
#include "numtheory/coprime_list.hpp"

#include <cstdint>
#include <optional>

namespace phi {

/// Every k from 1 to last with gcd(k, n) = 1, for 1 <= last <= min(n, 2147483647), found by the
/// kernel on up to `threads` threads (the calling one included) over ranges of `rangeLength`
/// candidates, in one list in increasing order: the list kernel.scan(n, 1, last, list) makes.
/// Nothing when the threads could not finish it (memory refused in any thread, or a kernel that
/// asked for more room than its part has): the caller then scans on its own.
std::optional<CoprimeList> tryScanOnThreads(std::uint64_t n, std::uint32_t last,
                                            const CoprimeKernel& kernel, unsigned threads,
                                            std::uint32_t rangeLength);

/// As tryScanOnThreads, falling back to the calling thread alone, which raises OutOfMemoryError
/// when even that cannot get the memory.
CoprimeList scanOnThreads(std::uint64_t n, std::uint32_t last, const CoprimeKernel& kernel,
                          unsigned threads, std::uint32_t rangeLength);

} // namespace phi
