// The phi line, streamed one piece at a time so a long list is never held twice as text.
#include "numtheory/phi_line.hpp"

#include "console/decimal_text.hpp"
#include "console/line_writer.hpp"
#include "console/rising_decimal.hpp"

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
        // Outside runs of consecutive values two texts take turns, so that each element's digits
        // depend on those of the element two places back and neighbours are formed side by side.
        // Either may take any element: a text rises to any value not below its own.
        RisingDecimal text(static_cast<std::uint32_t>(elements[0]));
        RisingDecimal other(static_cast<std::uint32_t>(elements[0]));
        std::size_t i = 1;
        // The most a turn stores: two elements, then possibly the rest of a decade.
        constexpr std::size_t turnBytes =
            2 * RisingDecimal::longestWrite + RisingDecimal::decadeBytesTouched;
        while (i < elements.size()) {
            // Separators and digits go straight into the stream's buffer while it has room
            // for the widest turn; the pieces at the buffer's end go through the line writer,
            // which splits them at the buffer's edge and raises when the device refuses them.
            const std::size_t room = stream.roomInPlace();
            if (room >= turnBytes && i + 1 < elements.size()) {
                char* const start = stream.spot();
                char* out = start;
                const char* const end = start + room - turnBytes;
                while (i + 1 < elements.size() && out <= end) {
                    const auto before = static_cast<std::uint32_t>(elements[i - 1]);
                    if (i + 9 <= elements.size() &&
                        static_cast<std::uint32_t>(elements[i + 8]) == before + 9) {
                        // Consecutive values ahead, as in the list of a prime: one element,
                        // then, from a value ending in 0, the rest of its decade at once.
                        text.rise(before + 1);
                        out += text.write(out);
                        ++i;
                        if (i + 9 <= elements.size() &&
                            static_cast<std::uint32_t>(elements[i + 8]) == text.value() + 9) {
                            const std::size_t written = text.writeRestOfDecade(out);
                            out += written;
                            i += written != 0 ? 9 : 0;
                        }
                    } else {
                        text.rise(static_cast<std::uint32_t>(elements[i]));
                        other.rise(static_cast<std::uint32_t>(elements[i + 1]));
                        out += text.write(out);
                        out += other.write(out);
                        i += 2;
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
