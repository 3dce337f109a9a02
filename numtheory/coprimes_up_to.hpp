// The list of the integers from 1 up to n that are coprime to n.
#pragma once

#include "numtheory/list/coprime_list.hpp"

#include <algorithm>
#include <cstdint>

namespace phi {

/// The last candidate tested for n: min(n, 2147483647), so 0 for n = 0.
constexpr std::uint32_t lastCandidateFor(std::uint64_t n) noexcept {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, 2147483647));
}

/// Every candidate from 1 to lastCandidateFor(n) that no prime factor of n divides, which are
/// exactly those whose gcd with n is 1: n is factored, and the multiples of its prime factors
/// are struck out of a bitmap of the candidates, on several threads for a long list. Raises
/// OutOfMemoryError when the bitmap cannot get its memory.
CoprimeList coprimesUpTo(std::uint64_t n);

/// The length of coprimesUpTo(n), counted without building the list.
std::uint32_t coprimeCountFor(std::uint64_t n) noexcept;

} // namespace phi
