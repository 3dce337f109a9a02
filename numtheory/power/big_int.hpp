// Exact non-negative integers of any size, with only the operations the residue check needs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace phi {

/// An arbitrary-precision integer. Running out of memory in any operation ends the run as
/// OutOfMemoryError; a power too large for the library to represent raises Error before any
/// work is done.
class BigInt {
public:
    /// Exactly the value; values of 2^63 and above stay positive.
    explicit BigInt(std::uint64_t value);
    BigInt(BigInt&&) noexcept;
    BigInt& operator=(BigInt&&) noexcept;
    BigInt(const BigInt&) = delete;
    BigInt& operator=(const BigInt&) = delete;
    ~BigInt();

    /// This value raised to the exponent, in full.
    BigInt power(std::uint32_t exponent) const;

    /// The remainder r of the division by a modulus m >= 1, with 0 <= r < m.
    BigInt remainder(const BigInt& modulus) const;

    /// Decimal digits, most significant first; zero is "0".
    std::string decimalText() const;

private:
    struct Value;
    explicit BigInt(std::unique_ptr<Value> value) noexcept;
    std::unique_ptr<Value> value_;
};

} // namespace phi
