// Reading one UTF-8 encoded character.
#pragma once

#include <cstddef>
#include <string_view>

namespace phi {

/// One decoded character: its code point and how many bytes it takes in the text.
struct Utf8Character {
    char32_t codePoint;
    std::size_t length;
};

/// Decodes the character that starts at byte `index` of `text` (index < text.size()).
/// Raises UTFException for a malformed or truncated sequence; its message names `index`.
Utf8Character readUtf8Character(std::string_view text, std::size_t index);

} // namespace phi
