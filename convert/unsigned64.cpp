// Digit-by-digit conversion with the overflow test made before each multiplication.
#include "convert/unsigned64.hpp"

#include "convert/utf8_character.hpp"

namespace phi {

namespace {

// Converts decimal text to a 64-bit value by decoding one character at a time. toUnsigned64 runs
// parseUnsigned64 on its own cursor, then refuses whatever the cursor has not passed. Both
// describe a refusal through unexpectedInputError, built from the text remaining at the cursor.
constexpr std::uint64_t lastSafeValue = UINT64_MAX / 10; // 1844674407370955161
constexpr std::uint64_t lastSafeDigit = UINT64_MAX % 10; // 5

bool isDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

} // namespace

ConvException unexpectedInputError(std::string_view remaining, std::source_location origin) {
    std::string message = "Unexpected ";
    if (remaining.empty()) {
        message += "end of input";
    } else {
        // The character has been read successfully before, so decoding it again cannot fail.
        const Utf8Character first = readUtf8Character(remaining, 0);
        message += '\'';
        message += remaining.substr(0, first.length);
        message += '\'';
    }
    message += " when converting from type string to type ulong";
    return ConvException(std::move(message), origin);
}

std::uint64_t parseUnsigned64(TextCursor& cursor) {
    if (cursor.atEnd()) {
        throw unexpectedInputError(cursor.remaining());
    }
    Utf8Character c = readUtf8Character(cursor.text(), cursor.position());
    if (!isDigit(c.codePoint)) {
        throw unexpectedInputError(cursor.remaining());
    }
    std::uint64_t value = c.codePoint - U'0';
    // A digit is ASCII, so its character takes exactly one byte.
    cursor.advance(1);
    while (!cursor.atEnd()) {
        // Decoding the whole character, not just testing a byte, makes malformed UTF-8 right after
        // the digits raise UTFException instead of ending the number.
        c = readUtf8Character(cursor.text(), cursor.position());
        if (!isDigit(c.codePoint)) {
            return value;
        }
        const std::uint64_t digit = c.codePoint - U'0';
        // At 1844674407370955161 a next digit of 5 still gives 18446744073709551615, while 6 is
        // refused; above it even a 0 would wrap. Leading zeros keep value at 0 and never trip
        // this.
        if (value > lastSafeValue || (value == lastSafeValue && digit > lastSafeDigit)) {
            throw ConvOverflowException("Overflow in integral conversion");
        }
        value = value * 10 + digit;
        cursor.advance(1);
    }
    return value;
}

std::uint64_t toUnsigned64(std::string_view text) {
    TextCursor cursor(text);
    const std::uint64_t value = parseUnsigned64(cursor);
    if (!cursor.atEnd()) {
        throw unexpectedInputError(cursor.remaining());
    }
    return value;
}

} // namespace phi
