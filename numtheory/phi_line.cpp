// The phi line, streamed one piece at a time so a long list is never held twice as text.
#include "numtheory/phi_line.hpp"

#include "console/line_writer.hpp"
#include "convert/decimal_text.hpp"

namespace phi {

void writePhiLine(const CoprimeList& list, OutputStream& stream) {
    LineWriter line(stream);
    line.putText("phi: ");
    line.putText(DecimalText(list.length()).view());
    line.putText("   ");
    line.putText("[");
    const auto elements = list.elements();
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i != 0) {
            line.putText(", ");
        }
        line.putText(DecimalText(static_cast<std::uint32_t>(elements[i])).view());
    }
    line.putText("]");
    line.putChar('\n');
}

} // namespace phi
