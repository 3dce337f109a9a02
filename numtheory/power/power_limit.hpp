// The largest power the big-integer library can hold, which BigInt::power checks before any work.
#pragma once

#include <cstdint>

namespace phi {

/// The most bits a power may have here: GMP counts a number's limbs in an int, and its bits in a
/// long while it sizes a product, so the limit depends on the target's long and limb; it leaves
/// the few limbs below the library's own limit that forming the power takes beyond its size.
std::uint64_t powerLimitBits() noexcept;

/// Whether the power of `base` (2 or more) to the exponent, of exactly
/// floor(exponent * log2(base)) + 1 bits, stays within that limit. BigInt::power refuses every
/// other power, with the power-too-large Error.
bool powerWithinLimit(std::uint64_t base, std::uint32_t exponent);

} // namespace phi
