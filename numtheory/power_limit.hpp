// The largest power the big-integer library can hold, which BigInt::power checks before any work.
#pragma once

#include <cstdint>

namespace phi {

/// The most bits a power may have here: GMP counts a number's limbs in an int, and its bits in a
/// long while it sizes a power, so the limit depends on the target's long and limb.
std::uint64_t powerLimitBits() noexcept;

/// Whether the power of a base of `baseBits` significant bits (2 or more) to the exponent stays
/// within that limit, with the few limbs GMP reserves beyond the result while it works.
/// BigInt::power refuses every other power, with the power-too-large Error.
bool powerWithinLimit(std::uint64_t baseBits, std::uint32_t exponent) noexcept;

} // namespace phi
