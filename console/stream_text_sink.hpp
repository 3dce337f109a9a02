// A stream's buffer as the memory that text is formed in, for the length of one piece of a line.
#pragma once

#include "console/output_stream.hpp"
#include "console/text_sink.hpp"

namespace phi {

/// Text formed straight in the stream's buffer; text that reaches the buffer's end goes through
/// put(), which hands the full buffer to the device, and raises StreamTextSink::Refused when the
/// device refuses it (the line's writer turns that into its own failure). Until it is destroyed,
/// the stream's own put() must not be used.
class StreamTextSink final : public TextSink {
public:
    /// The stream failed: the text's forming stops there.
    struct Refused {};

    explicit StreamTextSink(OutputStream& stream) noexcept : stream_(stream) { settle(); }
    ~StreamTextSink() { taken(); }

private:
    void putPastTheEnd(std::string_view text) override;

    /// Takes the room the stream has in place now.
    void settle() noexcept {
        spot_ = stream_.spot();
        limit_ = spot_ + stream_.roomInPlace();
    }
    /// Gives the stream the bytes formed so far.
    void taken() noexcept {
        if (limit_ != nullptr) {
            stream_.advance(static_cast<std::size_t>(spot_ - stream_.spot()));
        }
    }

    OutputStream& stream_;
};

} // namespace phi
