// The phi line, streamed one piece at a time so a long list is never held twice as text.
#include "numtheory/phi_line.hpp"

#include "console/line_writer.hpp"
#include "convert/decimal_text.hpp"
#include "convert/rising_decimal.hpp"

namespace phi {

void writePhiLine(const CoprimeList& list, OutputStream& stream) {
    LineWriter line(stream);
    line.putText("phi: ");
    line.putText(DecimalText(list.length()).view());
    line.putText("   ");
    line.putText("[");
    const auto elements = list.elements();
    if (!elements.empty()) {
        line.putText(DecimalText(static_cast<std::uint32_t>(elements[0])).view());
        RisingDecimal text(static_cast<std::uint32_t>(elements[0]));
        std::size_t i = 1;
        while (i < elements.size()) {
            // Separators and digits go straight into the stream's buffer while it has room
            // for the widest element; the pieces at the buffer's end go through the line writer,
            // which splits them at the buffer's edge and raises when the device refuses them.
            const std::size_t room = stream.roomInPlace();
            if (room >= RisingDecimal::decadeBytesTouched) {
                char* const start = stream.spot();
                char* out = start;
                const char* const end = start + room - RisingDecimal::decadeBytesTouched;
                while (i < elements.size() && out <= end) {
                    text.rise(static_cast<std::uint32_t>(elements[i]));
                    out += text.write(out);
                    ++i;
                    // A run of ten consecutive values from one ending in 0: the rest at once.
                    if (i + 9 <= elements.size() &&
                        static_cast<std::uint32_t>(elements[i + 8]) == text.value() + 9) {
                        const std::size_t written = text.writeRestOfDecade(out);
                        out += written;
                        i += written != 0 ? 9 : 0;
                    }
                }
                stream.advance(static_cast<std::size_t>(out - start));
            } else {
                text.rise(static_cast<std::uint32_t>(elements[i]));
                char digits[RisingDecimal::longestWrite];
                line.putText(", ");
                line.putText(text.digits(digits));
                ++i;
            }
        }
    }
    line.putText("]");
    line.putChar('\n');
}

} // namespace phi
