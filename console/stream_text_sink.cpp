// Text past the end of the stream's buffer.
#include "console/stream_text_sink.hpp"

namespace phi {

void StreamTextSink::putPastTheEnd(std::string_view text) {
    taken();
    const std::size_t accepted = stream_.put(text);
    settle();
    if (accepted != text.size()) {
        throw Refused{};
    }
}

} // namespace phi
