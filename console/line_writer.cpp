// The checked text pieces of a line, the fast run of rising numbers, and the one-piece line.
#include "console/line_writer.hpp"

#include "console/decimal_text.hpp"
#include "console/errno_exception.hpp"
#include "console/rising_decimal.hpp"
#include "console/standard_output.hpp"

namespace phi {

LineWriter::LineWriter(OutputStream& stream) : stream_(stream), hold_(stream.lock()) {}

LineWriter::LineWriter() : LineWriter(standardOutput()) {}

void LineWriter::raiseRefused() const {
    throw ErrnoException("", stream_.errorNumber());
}

void LineWriter::putRisingNumbers(std::span<const std::int32_t> values,
                                  std::string_view separator) {
    if (values.empty()) {
        return;
    }
    putText(DecimalText(static_cast<std::uint32_t>(values[0])).view());
    // Outside runs of consecutive values two texts take turns, so that each value's digits
    // depend on those of the value two places back and neighbours are formed side by side.
    // Either may take any value: a text rises to any value not below its own.
    RisingDecimal text(static_cast<std::uint32_t>(values[0]), separator);
    RisingDecimal other(static_cast<std::uint32_t>(values[0]), separator);
    std::size_t i = 1;
    // The most a turn stores: two values, then possibly the rest of a decade.
    constexpr std::size_t turnBytes =
        2 * RisingDecimal::longestWrite + RisingDecimal::decadeBytesTouched;
    while (i < values.size()) {
        // Separators and digits go straight into the stream's buffer while it has room for the
        // widest turn; the pieces at the buffer's end go through putText(), which splits them
        // at the buffer's edge and raises when the device refuses them.
        const std::size_t room = stream_.roomInPlace();
        if (room >= turnBytes && i + 1 < values.size()) {
            char* const start = stream_.spot();
            char* out = start;
            const char* const end = start + room - turnBytes;
            while (i + 1 < values.size() && out <= end) {
                const auto before = static_cast<std::uint32_t>(values[i - 1]);
                if (i + 9 <= values.size() &&
                    static_cast<std::uint32_t>(values[i + 8]) == before + 9) {
                    // Consecutive values ahead, as in the list of a prime: one value, then, from
                    // a value ending in 0, the rest of its decade at once.
                    text.rise(before + 1);
                    out += text.write(out);
                    ++i;
                    if (i + 9 <= values.size() &&
                        static_cast<std::uint32_t>(values[i + 8]) == text.value() + 9) {
                        const std::size_t written = text.writeRestOfDecade(out);
                        out += written;
                        i += written != 0 ? 9 : 0;
                    }
                } else {
                    text.rise(static_cast<std::uint32_t>(values[i]));
                    other.rise(static_cast<std::uint32_t>(values[i + 1]));
                    out += text.write(out);
                    out += other.write(out);
                    i += 2;
                }
            }
            stream_.advance(static_cast<std::size_t>(out - start));
        } else {
            text.rise(static_cast<std::uint32_t>(values[i]));
            char digits[RisingDecimal::longestWrite];
            putText(separator);
            putText(text.digits(digits));
            ++i;
        }
    }
}

void writeLine(std::string_view text) {
    LineWriter line;
    line.putText(text);
    line.putChar('\n');
}

} // namespace phi
