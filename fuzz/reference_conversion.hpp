// An independent model of argument conversion, written from the failure table and the UTF-8
// rules, against which the fuzz targets judge the real conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace phi::fuzzing {

/// What converting one text must give: a value, or a failure class and its exact message.
struct ExpectedConversion {
    enum class Outcome { value, conv, overflow, utf };
    Outcome outcome;
    std::uint64_t value;
    std::string message;
};

namespace detail {

inline bool continues(unsigned char byte) {
    return byte >= 0x80 && byte <= 0xBF;
}

/// Length of the well-formed character at `at`, or the failure message for it. The order of the
/// checks decides which of the two messages a bad sequence gets: the bytes a lead announces are
/// looked at one by one (end of text first, then continuation form), and only a complete
/// sequence is judged for overlong forms, surrogates and values above U+10FFFF.
inline std::size_t characterLength(std::string_view text, std::size_t at, std::string& failure) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead <= 0x7F) {
        return 1;
    }
    const auto fail = [&](const char* what) {
        failure = std::string(what) + " (at index " + std::to_string(at) + ")";
        return std::size_t{0};
    };
    if (lead <= 0xBF) {
        return fail("Invalid UTF-8 sequence");
    }
    const std::size_t announced = lead >= 0xF8 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    const std::size_t inspected = announced == 0 ? 3 : announced - 1;
    for (std::size_t k = 1; k <= inspected; ++k) {
        if (at + k >= text.size()) {
            return fail("Attempted to decode past the end of a string");
        }
        if (!continues(static_cast<unsigned char>(text[at + k]))) {
            return fail("Invalid UTF-8 sequence");
        }
    }
    // The well-formed ranges of the second byte, as Unicode tabulates them.
    const auto second = static_cast<unsigned char>(text[at + 1]);
    bool wellFormed = false;
    switch (announced) {
    case 2:
        wellFormed = lead >= 0xC2;
        break;
    case 3:
        wellFormed = (lead != 0xE0 || second >= 0xA0) && (lead != 0xED || second <= 0x9F);
        break;
    case 4:
        wellFormed =
            lead <= 0xF4 && (lead != 0xF0 || second >= 0x90) && (lead != 0xF4 || second <= 0x8F);
        break;
    default:
        break;
    }
    return wellFormed ? announced : fail("Invalid UTF-8 sequence");
}

inline std::string unexpected(std::string_view what) {
    return "Unexpected " + std::string(what) + " when converting from type string to type ulong";
}

} // namespace detail

inline ExpectedConversion expectedConversion(std::string_view text) {
    using Outcome = ExpectedConversion::Outcome;
    if (text.empty()) {
        return {Outcome::conv, 0, detail::unexpected("end of input")};
    }
    std::size_t at = 0;
    unsigned __int128 value = 0;
    while (at < text.size()) {
        std::string failure;
        const std::size_t length = detail::characterLength(text, at, failure);
        if (length == 0) {
            return {Outcome::utf, 0, failure};
        }
        const char c = text[at];
        if (length != 1 || c < '0' || c > '9') {
            const std::string named = "'" + std::string(text.substr(at, length)) + "'";
            return {Outcome::conv, 0, detail::unexpected(named)};
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > UINT64_MAX) {
            return {Outcome::overflow, 0, "Overflow in integral conversion"};
        }
        at += 1;
    }
    return {Outcome::value, static_cast<std::uint64_t>(value), {}};
}

} // namespace phi::fuzzing
