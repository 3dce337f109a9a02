// The exact size of a power, found without forming it: what the power's limit is checked on.
#pragma once

#include <cstdint>

namespace phi {

/// The number of bits of base^exponent, floor(exponent * log2(base)) + 1, exactly, for a base of
/// 2 or more and an exponent of 1 or more. It costs a few dozen multiplications of numbers of a
/// few hundred bits, whatever the power's size.
std::uint64_t exactPowerBits(std::uint64_t base, std::uint32_t exponent);

} // namespace phi
