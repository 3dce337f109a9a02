// Decimal argument text to an unsigned 64-bit value.
#pragma once

#include "convert/conversion_failures.hpp"
#include "convert/text_cursor.hpp"

#include <cstdint>
#include <string_view>

namespace phi {

/// Reads the run of ASCII decimal digits at the cursor and leaves the cursor on the first
/// character it did not take. Raises ConvException when no digit stands there,
/// ConvOverflowException past 18446744073709551615, UTFException for malformed UTF-8.
std::uint64_t parseUnsigned64(TextCursor& cursor);

/// Converts the whole text; anything after the digits is refused like a missing digit.
std::uint64_t toUnsigned64(std::string_view text);

/// Builds (does not raise) the failure for the text that remains at a cursor, naming its first
/// character, or the end of input when nothing remains.
ConvException unexpectedInputError(std::string_view remaining,
                                   std::source_location origin = std::source_location::current());

} // namespace phi
