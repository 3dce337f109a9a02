// The line that reports a coprime list.
#pragma once

#include "console/output_stream.hpp"
#include "numtheory/coprime_list.hpp"

namespace phi {

/// Writes "phi: <length>   [<e1>, <e2>, ...]" and a newline, piece by piece, to the stream.
void writePhiLine(const CoprimeList& list, OutputStream& stream);

} // namespace phi
