// The line that reports a coprime list.
#pragma once

#include "console/output_stream.hpp"
#include "numtheory/list/coprime_list.hpp"

namespace phi {

/// Writes "phi: <length>   [<e1>, <e2>, ...]" and a newline, piece by piece, to the stream.
void writePhiLine(const CoprimeList& list, OutputStream& stream);

/// The same, the line being the list's last use: the list is left empty, and while the line is
/// written its bitmap's memory goes back to the system as the line passes it, rather than all at
/// the end.
void writePhiLine(CoprimeList&& list, OutputStream& stream);

} // namespace phi
