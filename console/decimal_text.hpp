// An unsigned number as plain decimal digits, formed on the stack.
#pragma once

#include <cstdint>
#include <string_view>

namespace phi {

/// The digits of a value, most significant first: no sign, no padding, no grouping; zero is
/// the single digit 0. Allocates nothing.
class DecimalText {
public:
    explicit DecimalText(std::uint64_t value) noexcept {
        char* p = digits_ + sizeof digits_;
        do {
            *--p = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        start_ = static_cast<unsigned char>(p - digits_);
    }

    std::string_view view() const noexcept { return {digits_ + start_, sizeof digits_ - start_}; }

private:
    char digits_[20]; // 18446744073709551615 has 20 digits
    unsigned char start_;
};

} // namespace phi
