// Writing one line: the stream is held for the whole line, text pieces are checked, and a run of
// rising numbers is formed in the stream's buffer.
#pragma once

#include "console/decimal_text.hpp"
#include "console/output_stream.hpp"
#include "console/rising_decimal.hpp"

#include <cstdint>
#include <mutex>
#include <span>
#include <string_view>

namespace phi {

/// Holds the stream from creation to destruction, so the pieces of one line are never
/// interleaved with other output; a failure that leaves the line early releases it too.
class LineWriter {
public:
    explicit LineWriter(OutputStream& stream);
    /// A line on standard output.
    LineWriter();
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    /// Hands every byte of the text to the stream; raises ErrnoException with an empty lead-in
    /// when the stream takes fewer. An empty text raises nothing.
    void putText(std::string_view text) {
        if (stream_.put(text) != text.size()) {
            raiseRefused();
        }
    }

    /// Hands one character to the stream. A refused character raises nothing: it only leaves the
    /// stream failed, which the final flush reports.
    void putChar(char c) { static_cast<void>(stream_.putByte(c)); }

    /// The decimal text of each value, with the separator between neighbours (none before the
    /// first or after the last), formed in the stream's buffer where it has room. The values
    /// must be non-negative and never smaller than the one before. Raises as putText() does.
    template <FixedText Separator> void putRisingNumbers(std::span<const std::int32_t> values);

private:
    [[noreturn]] void raiseRefused() const;

    OutputStream& stream_;
    std::lock_guard<std::mutex> hold_;
};

template <FixedText Separator>
void LineWriter::putRisingNumbers(std::span<const std::int32_t> values) {
    if (values.empty()) {
        return;
    }
    putText(DecimalText(static_cast<std::uint32_t>(values[0])).view());
    // Outside runs of consecutive values two texts take turns, so that each value's digits
    // depend on those of the value two places back and neighbours are formed side by side.
    // Either may take any value: a text rises to any value not below its own.
    RisingDecimal<Separator> text(static_cast<std::uint32_t>(values[0]));
    RisingDecimal<Separator> other(static_cast<std::uint32_t>(values[0]));
    std::size_t i = 1;
    // The most a turn stores: two values, then possibly the rest of a decade.
    constexpr std::size_t turnBytes =
        2 * RisingDecimal<Separator>::longestWrite + RisingDecimal<Separator>::decadeBytesTouched;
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
            char digits[RisingDecimal<Separator>::longestWrite];
            putText(Separator.view());
            putText(text.digits(digits));
            ++i;
        }
    }
}

/// The text, then a newline, as one line on standard output.
void writeLine(std::string_view text);

} // namespace phi
