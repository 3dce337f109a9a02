// The phi line, streamed one piece at a time so a long list is never held twice as text.
#include "numtheory/phi_line.hpp"

#include "console/decimal_text.hpp"
#include "console/line_writer.hpp"

namespace phi {

void writePhiLine(const CoprimeList& list, OutputStream& stream) {
    LineWriter line(stream);
    line.putText("phi: ");
    line.putText(DecimalText(list.length()).view());
    line.putText("   [");
    line.putRisingNumbers<", ">(list.elements());
    line.putText("]");
    line.putChar('\n');
}

} // namespace phi
