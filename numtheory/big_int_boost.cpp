// BigInt over Boost.Multiprecision's cpp_int. This is the only file that sees Boost.
#include "console/decimal_text.hpp"
#include "failure/throwable.hpp"
#include "numtheory/big_int.hpp"
#include "numtheory/power_too_large_error.hpp"

#include <boost/multiprecision/cpp_int.hpp>
#include <climits>
#include <string>
#include <vector>

namespace phi {

namespace {

using Number = boost::multiprecision::cpp_int;

// cpp_int allocates through std::allocator, so running out of memory throws std::bad_alloc,
// which unwinds cleanly through Boost's frames and reaches the process frame as OutOfMemoryError.
//
// Its size is a different matter: an unbounded cpp_int caps its precision at UINT_MAX bits and,
// being unchecked, silently drops the limbs a larger result would need. So a power that could
// exceed that cap is refused before any work is done. The power of a b-bit base needs at most
// ceil(b * e / limb bits) limbs, and a product is formed in a few more limbs than its result
// keeps, hence the margin.
constexpr std::uint64_t limbBits = sizeof(boost::multiprecision::limb_type) * CHAR_BIT;
constexpr std::uint64_t largestBitCount =
    boost::multiprecision::backends::max_precision<Number::backend_type>::value;
constexpr std::uint64_t largestLimbCount = (largestBitCount + limbBits - 1) / limbBits;
constexpr std::uint64_t workingLimbMargin = 8;

static_assert(largestBitCount == UINT_MAX, "cpp_int is expected to be unbounded");

std::uint64_t limbsForPower(std::uint64_t baseBits, std::uint32_t exponent) {
    return (baseBits * exponent + limbBits - 1) / limbBits + workingLimbMargin;
}

} // namespace

struct BigInt::Value {
    Number number;
};

BigInt::BigInt(std::unique_ptr<Value> value) noexcept : value_(std::move(value)) {}

BigInt::BigInt(std::uint64_t value) : value_(std::make_unique<Value>(Value{Number(value)})) {}

BigInt::BigInt(BigInt&&) noexcept = default;
BigInt& BigInt::operator=(BigInt&&) noexcept = default;
BigInt::~BigInt() = default;

BigInt BigInt::power(std::uint32_t exponent) const {
    const Number& base = value_->number;
    // 0 and 1 are their own powers, whatever the exponent; no limit applies to them.
    if (base > 1) {
        const std::uint64_t baseBits = boost::multiprecision::msb(base) + 1;
        if (limbsForPower(baseBits, exponent) > largestLimbCount) {
            throw powerTooLargeError(baseBits, exponent, largestLimbCount * limbBits);
        }
    }
    return BigInt(std::make_unique<Value>(Value{boost::multiprecision::pow(base, exponent)}));
}

BigInt BigInt::remainder(const BigInt& modulus) const {
    // Both operands are non-negative, so the truncating remainder is the one in [0, modulus).
    return BigInt(std::make_unique<Value>(Value{value_->number % modulus.value_->number}));
}

// Peeled off nineteen digits at a time from the least significant end. Boost's own str() is not
// used: GCC 12 reports a false -Wrestrict inside it once inlined.
std::string BigInt::decimalText() const {
    constexpr std::uint64_t chunkBase = 10'000'000'000'000'000'000U; // 10^19
    constexpr std::size_t chunkDigits = 19;
    std::vector<std::uint64_t> lowerChunks;
    Number rest = value_->number;
    const Number divisor(chunkBase);
    while (rest >= divisor) {
        Number quotient;
        Number chunk;
        boost::multiprecision::divide_qr(rest, divisor, quotient, chunk);
        lowerChunks.push_back(chunk.convert_to<std::uint64_t>());
        rest = std::move(quotient);
    }
    std::string text(DecimalText(rest.convert_to<std::uint64_t>()).view());
    text.reserve(text.size() + lowerChunks.size() * chunkDigits);
    for (auto chunk = lowerChunks.rbegin(); chunk != lowerChunks.rend(); ++chunk) {
        const std::string_view digits = DecimalText(*chunk).view();
        text.append(chunkDigits - digits.size(), '0');
        text += digits;
    }
    return text;
}

} // namespace phi
