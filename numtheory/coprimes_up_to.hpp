// The list of the integers from 1 up to n that are coprime to n.
#pragma once

#include "numtheory/coprime_list.hpp"

#include <cstdint>

namespace phi {

/// Tests the candidates 1 to min(n, 2147483647) in increasing order, one gcd each, and keeps
/// those whose gcd with n is 1. Raises OutOfMemoryError when the list cannot grow.
CoprimeList coprimesUpTo(std::uint64_t n);

} // namespace phi
