// The list of the integers from 1 up to n that are coprime to n.
#pragma once

#include "numtheory/coprime_list.hpp"

#include <cstdint>

namespace phi {

/// Tests the candidates 1 to min(n, 2147483647), one gcd each, and keeps those whose gcd with n
/// is 1, in increasing order; a long scan runs on every processor the process may use. Raises
/// OutOfMemoryError when the list cannot get its memory.
CoprimeList coprimesUpTo(std::uint64_t n);

/// At most this many threads for the scans that follow (at least 1). Only the benchmark that
/// sets one thread against all calls it; the program itself has no such setting.
void limitCoprimeScanThreads(unsigned limit) noexcept;

} // namespace phi
