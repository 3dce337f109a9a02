// The decimal text of a run of rising numbers, each after a separator, formed in a sink's memory.
#pragma once

#include "console/fixed_text.hpp"
#include "console/rising_decimal.hpp"
#include "console/text_sink.hpp"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <functional>
#include <span>

namespace phi {

/// Writes the separator and the digits of each value of a strictly rising run, batch after batch,
/// keeping the texts it forms each value from between batches.
template <FixedText Separator> class RisingRun {
public:
    /// A run of values none of which is below `floor`.
    explicit RisingRun(std::uint32_t floor) noexcept : text_(floor), other_(floor) {}

    /// Puts the separator and the digits of each value into the sink. The values must rise
    /// strictly, from at least the floor or the last value of the batch before. Raises what the
    /// sink raises.
    void put(TextSink& sink, std::span<const std::uint32_t> values);

private:
    using Text = RisingDecimal<Separator>;
    // The most a turn stores: two values, then possibly the rest of a decade.
    static constexpr std::size_t turnBytes = 2 * Text::longestWrite + Text::decadeBytesTouched;

    Text text_;
    Text other_;
};

template <FixedText Separator>
void RisingRun<Separator>::put(TextSink& sink, std::span<const std::uint32_t> values) {
    assert(std::adjacent_find(values.begin(), values.end(), std::greater_equal<>()) ==
               values.end() &&
           (values.empty() || values[0] >= std::max(text_.value(), other_.value())));
    const std::size_t count = values.size();
    std::size_t i = 0;
    while (i < count) {
        // Separators and digits are formed straight in the sink's memory while it has room for
        // the widest turn; near its end they go through put(), which continues past it.
        const std::size_t room = sink.roomInPlace();
        if (room >= turnBytes && i + 1 < count) {
            char* const start = sink.spot();
            char* out = start;
            const char* const end = start + room - turnBytes;
            while (i + 1 < count && out <= end) {
                if (i + 8 < count && values[i + 8] == values[i] + 8) {
                    // Consecutive values ahead, as in the list of a prime: one value, then, from
                    // a value ending in 0, the rest of its decade at once.
                    text_.rise(values[i]);
                    out += text_.write(out);
                    ++i;
                    if (i + 8 < count && values[i + 8] == text_.value() + 9) {
                        const std::size_t written = text_.writeRestOfDecade(out);
                        out += written;
                        i += written != 0 ? 9 : 0;
                    }
                } else {
                    // Outside runs of consecutive values the two texts take turns, so that each
                    // value's digits depend on those of the value two places back and neighbours
                    // are formed side by side.
                    text_.rise(values[i]);
                    other_.rise(values[i + 1]);
                    out += text_.write(out);
                    out += other_.write(out);
                    i += 2;
                }
            }
            sink.advance(static_cast<std::size_t>(out - start));
        } else {
            text_.rise(values[i]);
            char digits[Text::longestWrite];
            sink.put(Separator.view());
            sink.put(text_.digits(digits));
            ++i;
        }
    }
}

} // namespace phi
