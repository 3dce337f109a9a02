// A short text fixed at compile time, given as a template argument.
#pragma once

#include <cstddef>
#include <string_view>

namespace phi {

/// A short text fixed at compile time, such as the separator of a run of numbers: its bytes are
/// then constants wherever the text is formed. Made from a string literal.
template <std::size_t Size> struct FixedText {
    char bytes[Size];
    consteval FixedText(const char (&text)[Size + 1]) noexcept : bytes() {
        for (std::size_t i = 0; i < Size; ++i) {
            bytes[i] = text[i];
        }
    }
    static constexpr std::size_t size() noexcept { return Size; }
    constexpr std::string_view view() const noexcept { return {bytes, Size}; }
};
template <std::size_t Length> FixedText(const char (&)[Length]) -> FixedText<Length - 1>;

} // namespace phi
