// The refusal of a power that the big-integer library could not hold.
#pragma once

#include "failure/throwable.hpp"

#include <cstdint>
#include <source_location>

namespace phi {

/// An Error naming the base's size, the exponent and the library's limit in bits.
Error powerTooLargeError(std::uint64_t baseBits, std::uint32_t exponent, std::uint64_t limitBits,
                         std::source_location origin = std::source_location::current());

} // namespace phi
