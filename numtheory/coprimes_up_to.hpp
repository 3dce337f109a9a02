// The list of the integers from 1 up to n that are coprime to n.
#pragma once

#include "numtheory/coprime_list.hpp"

#include <algorithm>
#include <cstdint>

namespace phi {

/// The last candidate tested for n: min(n, 2147483647), so 0 for n = 0.
constexpr std::uint32_t lastCandidateFor(std::uint64_t n) noexcept {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, 2147483647));
}

/// Keeps, in increasing order, each candidate from 1 to lastCandidateFor(n) whose gcd with n is 1,
/// as the fastest runnable kernel finds them: pairs that share the factor 2 (and, in the vector
/// kernel, a small odd prime) are refused without a gcd, the others settled by a binary gcd of
/// k and n mod k. A long scan runs on every processor the process may use. Raises
/// OutOfMemoryError when the list cannot get its memory.
CoprimeList coprimesUpTo(std::uint64_t n);

/// At most this many threads for the scans that follow (at least 1). Only the benchmark that
/// sets one thread against all calls it; the program itself has no such setting.
void limitCoprimeScanThreads(unsigned limit) noexcept;

} // namespace phi
