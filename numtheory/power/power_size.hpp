// The size of a power known before it is formed, checked against the memory budget.
#pragma once

#include "failure/out_of_memory_error.hpp"
#include "numtheory/power/squaring/squarings.hpp"
#include "platform/memory/memory_budget.hpp"

#include <cstdint>

namespace phi {

/// The fewest bytes the power of a base of `baseBits` significant bits can take: a base of b bits
/// is at least 2^(b-1), so its e-th power has at least (b-1)e + 1 bits. Zero for the bases 0
/// and 1 (baseBits 0 or 1), which are their own powers.
constexpr std::uint64_t leastPowerBytes(std::uint64_t baseBits, std::uint32_t exponent) {
    if (baseBits <= 1) {
        return 0;
    }
    return ((baseBits - 1) * exponent + 1 + 7) / 8;
}

/// The fewest bytes forming that power takes at once: its last squaring holds the number it
/// squares, of half the power's size, beside at least what the leanest way of squaring takes.
constexpr std::uint64_t leastPowerWorkBytes(std::uint64_t baseBits, std::uint32_t exponent) {
    const std::uint64_t power = leastPowerBytes(baseBits, exponent);
    const std::uint64_t squared = power / 2;
    const std::uint64_t squaredLimbs = squared / sizeof(mp_limb_t);
    return squaredLimbs >= leanSquaringLimbs ? squared + leastSquaringBytes(squaredLimbs) : power;
}

/// Raises OutOfMemoryError when forming the power could never fit in the memory budget, so that
/// a hopeless power is refused before any of its work is done.
inline void refusePowerBeyondBudget(std::uint64_t baseBits, std::uint32_t exponent) {
    if (!platform::budgetCouldHold(leastPowerWorkBytes(baseBits, exponent))) {
        raiseOutOfMemory();
    }
}

} // namespace phi
