// The decimal text of a rising sequence of numbers, each formed from the one before and written
// after a separator fixed at compile time.
#pragma once

#include "console/fixed_text.hpp"
#include "platform/byte_swap.hpp"

#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace phi {

namespace rising_decimal_detail {

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "the digit lanes are stored in one of the two byte orders");
inline constexpr bool bigEndian = std::endian::native == std::endian::big;

/// The lower eight decimal digits of a value, one per byte, units in the lowest byte.
constexpr std::uint64_t toLanes(std::uint32_t value) noexcept {
    std::uint64_t lanes = 0;
    for (int i = 0; i < 8; ++i, value /= 10) {
        lanes |= std::uint64_t{value % 10} << (8 * i);
    }
    return lanes;
}

struct DigitLanes {
    std::uint64_t of[100];
    constexpr DigitLanes() : of() {
        for (std::uint32_t d = 0; d < 100; ++d) {
            of[d] = toLanes(d);
        }
    }
};

inline constexpr DigitLanes digitLanes{};

} // namespace rising_decimal_detail

/// Holds one value from 0 to 2^32 - 1 as text after the separator, and steps to a larger value
/// mostly by adding the difference to the digits themselves: the lower eight digits sit one per
/// byte of a 64-bit word, with digit d stored as d + 0xF6, so that a sum of ten or more in a byte
/// carries into the next byte by ordinary addition. The digits above those eight, and the digit
/// count, change only at a multiple of 10^8 or a power of ten, where the text is formed afresh.
template <FixedText Separator> class RisingDecimal {
    // The separator and the at most two digits above the lower eight are stored as one word.
    static constexpr std::size_t headBytes = Separator.size() + 2 <= 4 ? 4 : 8;
    static_assert(Separator.size() + 2 <= 8, "the separator is longer than the head holds");

public:
    /// The longest text write() produces: the separator and ten digits.
    static constexpr std::size_t longestWrite = Separator.size() + 10;
    /// write() stores this many bytes at its target, of which it keeps longestWrite at most.
    static constexpr std::size_t bytesTouched = 16;
    static_assert(Separator.size() + 2 + 8 <= bytesTouched);
    /// writeRestOfDecade() stores this many.
    static constexpr std::size_t decadeBytesTouched = 9 * longestWrite + bytesTouched;

    explicit RisingDecimal(std::uint32_t value) noexcept { reset(value); }

    /// Moves on to a value at least the current one.
    void rise(std::uint32_t value) noexcept {
        assert(value >= value_);
        const std::uint32_t difference = value - value_;
        if (difference < 100 && value < limit_) {
            lanes_ += rising_decimal_detail::digitLanes.of[difference];
            // Bytes that carried have wrapped below 0x80; put their digit back into range by
            // adding 0xF6 = 256 - 10 to each, in shifts (modulo 2^64) rather than a multiply.
            const std::uint64_t wrapped = ~lanes_ & 0x8080808080808080U;
            lanes_ += (wrapped << 1) - (wrapped >> 4) - (wrapped >> 6);
            value_ = value;
        } else {
            reset(value);
        }
    }

    /// Stores the separator and the digits at target, which must have bytesTouched bytes of room;
    /// returns how many of them make the text.
    std::size_t write(char* target) const noexcept {
        std::memcpy(target, &head_, headBytes);
        const std::uint64_t text = lowText();
        std::memcpy(target + headLength_, &text, 8);
        return headLength_ + lowCount_;
    }

    /// When the value ends in 0 and the next nine values lie before the next reset, stores the
    /// text of each of them, rises to the ninth and returns the bytes kept (at most
    /// decadeBytesTouched are stored); otherwise stores nothing and returns 0. Runs of
    /// consecutive values, as in the list of a prime, take this way: the nine texts differ only in
    /// their last digit, so none of them waits for another.
    std::size_t writeRestOfDecade(char* target) noexcept {
        // limit_ is at least 10, and value_ + 9 would wrap just below 2^32.
        if ((lanes_ & 0xFF) != 0xF6 || value_ >= limit_ - 9) {
            return 0;
        }
        const std::size_t size = headLength_ + lowCount_;
        const std::uint64_t text = lowText();
        // The bit position of the text's last byte (its units digit) in the stored word.
        const std::uint32_t lastDigit =
            rising_decimal_detail::bigEndian ? lowShift_ : 8 * (lowCount_ - 1);
        for (std::uint64_t digit = 1; digit <= 9; ++digit) {
            char* const at = target + (digit - 1) * size;
            const std::uint64_t next = text + (digit << lastDigit);
            std::memcpy(at, &head_, headBytes);
            std::memcpy(at + headLength_, &next, 8);
        }
        lanes_ += 9;
        value_ += 9;
        return 9 * size;
    }

    std::uint32_t value() const noexcept { return value_; }

    /// The digits alone, formed at target (longestWrite bytes of room).
    std::string_view digits(char* target) const noexcept {
        char scratch[bytesTouched];
        const std::size_t size = write(scratch) - Separator.size();
        std::memcpy(target, scratch + Separator.size(), size);
        return {target, size};
    }

private:
    /// The lower digits as ASCII, as a word whose bytes in memory are the text: the most
    /// significant digit kept first, the units digit at byte lowCount_ - 1, then zero bytes. The
    /// byte order is the target's, chosen at compile time.
    std::uint64_t lowText() const noexcept {
        const std::uint64_t ascii = lanes_ - 0xC6C6C6C6C6C6C6C6U; // d + 0xF6 becomes '0' + d
        if constexpr (rising_decimal_detail::bigEndian) {
            return ascii << lowShift_; // the highest byte is stored first
        } else {
            return byteSwap(ascii) >> lowShift_;
        }
    }

    void reset(std::uint32_t value) noexcept {
        value_ = value;
        std::uint32_t count = 1;
        std::uint64_t nextPower = 10;
        while (nextPower <= value) {
            nextPower *= 10;
            ++count;
        }
        constexpr std::uint32_t laneValue = 100000000;
        lanes_ = rising_decimal_detail::toLanes(value % laneValue) + 0xF6F6F6F6F6F6F6F6U;
        lowCount_ = count < 8 ? count : 8;
        lowShift_ = 8 * (8 - lowCount_);
        char head[headBytes] = {};
        std::memcpy(head, Separator.bytes, Separator.size());
        headLength_ = Separator.size();
        const std::uint32_t upper = value / laneValue;
        if (upper >= 10) {
            head[headLength_++] = static_cast<char>('0' + upper / 10);
        }
        if (upper >= 1) {
            head[headLength_++] = static_cast<char>('0' + upper % 10);
        }
        std::memcpy(&head_, head, headBytes);
        const std::uint64_t nextLaneMultiple = (std::uint64_t{upper} + 1) * laneValue;
        const std::uint64_t limit = nextPower < nextLaneMultiple ? nextPower : nextLaneMultiple;
        limit_ = limit > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(limit);
    }

    std::uint64_t lanes_; // the lower eight digits, one per byte, units in the lowest
    std::uint32_t value_;
    std::uint32_t limit_;    // the first value whose text needs reset(), or 2^32 - 1 above that
    std::uint32_t lowCount_; // digits taken from the lanes
    std::uint32_t lowShift_; // bits that drop the lanes' unused upper digits
    std::uint32_t headLength_;
    char head_[16] = {}; // the separator and the digits above the lower eight
};

} // namespace phi
