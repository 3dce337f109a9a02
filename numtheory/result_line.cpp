// The residue as one line; its whole text is formed before the line starts.
#include "numtheory/result_line.hpp"

#include "console/line_writer.hpp"

namespace phi {

void writeResultLine(const BigInt& value, OutputStream& stream) {
    const std::string text = value.decimalText();
    LineWriter line(stream);
    line.putText(text);
    line.putChar('\n');
}

} // namespace phi
