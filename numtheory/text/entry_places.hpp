// The places of a block's entries as a list, where a level can find them without a branch per bit.
#pragma once

#include "numtheory/text/former_level.hpp"

#include <cstddef>
#include <cstdint>

namespace phi {

/// Stores the place in the block (0 to 999) of each set bit of the block's 16 words, in order,
/// and returns how many there are; stores up to 32 places more past them.
using EntryPlaces = std::size_t (*)(const std::uint64_t* words, std::uint16_t* places) noexcept;

#if defined(PHI_X86_64_VECTORS)
std::size_t entryPlacesAvx512(const std::uint64_t* words, std::uint16_t* places) noexcept;
#endif

/// The level's way, or null where the level forms entries straight from the bits.
EntryPlaces entryPlacesFor(FormerLevel level) noexcept;

} // namespace phi
