// The list of the integers from 1 up to n that are coprime to n.
#pragma once

#include "numtheory/coprime_list.hpp"

#include <cstdint>

namespace phi {

/// Keeps, in increasing order, each candidate from 1 to min(n, 2147483647) whose gcd with n is 1,
/// as the fastest runnable kernel finds them: pairs that share the factor 2 (and, in the vector
/// kernel, a small odd prime) are refused without a gcd, the others settled by a binary gcd of
/// k and n mod k. Raises OutOfMemoryError when the list cannot grow.
CoprimeList coprimesUpTo(std::uint64_t n);

} // namespace phi
