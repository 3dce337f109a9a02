// UTF-8 decoding with the checks made in a fixed order, so that each bad sequence gets one
// well-defined message.
#include "convert/utf8_character.hpp"

#include "convert/conversion_failures.hpp"

#include <charconv>

namespace phi {

namespace {

[[noreturn]] void raiseUtf(std::string_view what, std::size_t index) {
    std::string message(what);
    message += " (at index ";
    char digits[20];
    message.append(digits, std::to_chars(digits, digits + sizeof digits, index).ptr);
    message += ')';
    throw UTFException(std::move(message));
}

constexpr std::string_view malformed = "Invalid UTF-8 sequence";
constexpr std::string_view truncated = "Attempted to decode past the end of a string";

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0U) == 0x80U;
}

} // namespace

Utf8Character readUtf8Character(std::string_view text, std::size_t index) {
    const auto lead = static_cast<unsigned char>(text[index]);
    if (lead < 0x80U) {
        return {lead, 1};
    }
    if (lead < 0xC0U) {
        raiseUtf(malformed, index);
    }
    // 0xF8 and above announce no allowed length; such a lead still has its three following
    // bytes checked before it is refused.
    const std::size_t length = lead < 0xE0U ? 2 : lead < 0xF0U ? 3 : lead < 0xF8U ? 4 : 0;
    const std::size_t available = text.size() - index;
    char32_t codePoint = lead & (lead < 0xE0U ? 0x1FU : lead < 0xF0U ? 0x0FU : 0x07U);
    for (std::size_t k = 1; k <= 3; ++k) {
        if (available == k) {
            raiseUtf(truncated, index);
        }
        const auto byte = static_cast<unsigned char>(text[index + k]);
        if (!isContinuation(byte)) {
            raiseUtf(malformed, index);
        }
        codePoint = (codePoint << 6) | (byte & 0x3FU);
        if (k == length - 1) {
            const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
            const bool surrogate = length == 3 && codePoint >= 0xD800 && codePoint <= 0xDFFF;
            if (codePoint < smallest || surrogate || codePoint > 0x10FFFF) {
                raiseUtf(malformed, index);
            }
            return {codePoint, length};
        }
    }
    raiseUtf(malformed, index);
}

} // namespace phi
