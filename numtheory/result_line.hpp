// The line that reports a residue.
#pragma once

#include "console/output_stream.hpp"
#include "numtheory/power/big_int.hpp"

namespace phi {

/// Writes the decimal digits of the value and a newline to the stream.
void writeResultLine(const BigInt& value, OutputStream& stream);

} // namespace phi
