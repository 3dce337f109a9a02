// A read position inside a text that somebody else owns.
#pragma once

#include <cstddef>
#include <string_view>

namespace phi {

/// A view of the text with the position of the first byte not yet taken. Advancing it never
/// copies; the whole text stays visible so that positions can be reported.
class TextCursor {
public:
    explicit TextCursor(std::string_view text) noexcept : text_(text) {}

    bool atEnd() const noexcept { return position_ == text_.size(); }
    std::size_t position() const noexcept { return position_; }
    std::string_view text() const noexcept { return text_; }
    std::string_view remaining() const noexcept { return text_.substr(position_); }
    void advance(std::size_t bytes) noexcept { position_ += bytes; }

private:
    std::string_view text_;
    std::size_t position_ = 0;
};

} // namespace phi
