// The checked text pieces of a line and the one-piece line.
#include "console/line_writer.hpp"

#include "console/errno_exception.hpp"
#include "console/standard_output.hpp"

namespace phi {

LineWriter::LineWriter(OutputStream& stream) : stream_(stream), hold_(stream.lock()) {}

LineWriter::LineWriter() : LineWriter(standardOutput()) {}

void LineWriter::raiseRefused() const {
    throw ErrnoException("", stream_.errorNumber());
}

void writeLine(std::string_view text) {
    LineWriter line;
    line.putText(text);
    line.putChar('\n');
}

} // namespace phi
