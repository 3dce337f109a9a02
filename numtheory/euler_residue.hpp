// The residue of Euler's theorem for a pair of numbers.
#pragma once

#include "numtheory/power/big_int.hpp"

#include <cstdint>

namespace phi {

/// Orders the pair so that x <= y, refuses it with an Exception unless gcd(x, y) = 1, and
/// returns x^e mod y, where e is the length of coprimesUpTo(y). The power is formed in full.
BigInt eulerResidue(std::uint64_t first, std::uint64_t second);

} // namespace phi
