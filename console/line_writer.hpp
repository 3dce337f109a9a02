// Writing one line: the stream is held for the whole line, and text pieces are checked.
#pragma once

#include "console/output_stream.hpp"
#include "console/ranged_text.hpp"
#include "console/ranged_text_writer.hpp"

#include <mutex>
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

    /// Hands the whole text to the stream, formed on up to `threads` threads where it is long, in
    /// stretches of `stretchBlocks` buffers (see putRangedText). Raises as putText() does.
    void putRanged(const RangedText& text, unsigned threads, std::size_t stretchBlocks) {
        if (!putRangedText(stream_, text, threads, stretchBlocks)) {
            raiseRefused();
        }
    }

private:
    [[noreturn]] void raiseRefused() const;

    OutputStream& stream_;
    std::lock_guard<std::mutex> hold_;
};

/// The text, then a newline, as one line on standard output.
void writeLine(std::string_view text);

} // namespace phi
