// BigInt over GMP's mpz interface. Only this file, the power on threads and the power's size
// see GMP.
#include "failure/fatal_failure.hpp"
#include "failure/out_of_memory_error.hpp"
#include "numtheory/power/big_int.hpp"
#include "numtheory/power/parallel_power.hpp"
#include "numtheory/power/power_bits.hpp"
#include "numtheory/power/power_limit.hpp"
#include "numtheory/power/power_size.hpp"
#include "numtheory/power/power_too_large_error.hpp"
#include "platform/memory/number_memory.hpp"

#include <algorithm>
#include <climits>
#include <limits>

#include <gmp.h>

namespace phi {

namespace {

// GMP requires that its allocation functions never return on failure, and unwinding a C++
// exception through its frames is undefined: it would leave its temporaries and internal state
// behind. So an allocation failure inside GMP cannot be raised. It ends the run on the spot
// through the frame's fatal-failure handler, which reports it exactly as an OutOfMemoryError
// escaping main() would be reported. Nothing is lost by not unwinding: no output line has been
// started while big-integer work is under way. Every block counts against the memory budget,
// which refuses it the same way.
void* allocate(std::size_t size) {
    void* block = acquireNumberMemory(size);
    if (block == nullptr) {
        endRunWithFailure(outOfMemoryError());
    }
    return block;
}

void* reallocate(void* block, std::size_t oldSize, std::size_t size) {
    void* resized = resizeNumberMemory(block, oldSize, size);
    if (resized == nullptr) {
        endRunWithFailure(outOfMemoryError());
    }
    return resized;
}

void release(void* block, std::size_t size) {
    releaseNumberMemory(block, size);
}

void useOwnAllocation() {
    static const bool installed = [] {
        mp_set_memory_functions(allocate, reallocate, release);
        return true;
    }();
    static_cast<void>(installed);
}

// mpz values count their limbs in an int; GMP aborts the process when a result would need
// more. It also counts a number's bits in an mp_size_t (a long) while it sizes a power or a
// transform, and a long holds only 32 bits on 64-bit Windows and on 32-bit targets: there a
// larger product would be sized wrongly without a word, so the smaller of the two limits holds.
// A power is formed left to right (parallel_power.cpp), each product taking at most a limb more
// than it fills, and its base's factors of two put back by one shift that takes a limb more; the
// few limbs below the library's limit keep them, so a power is checked on its own size alone.
constexpr std::uint64_t largestLimbCount =
    std::min<std::uint64_t>(INT_MAX, std::numeric_limits<mp_size_t>::max() / GMP_NUMB_BITS);
constexpr std::uint64_t workingLimbMargin = 8;

// The base's value: at most 64 bits, from its one or two limbs (GMP's unsigned long may have 32
// bits only). Shifted by half a limb twice, since a 64-bit value cannot be shifted by 64.
std::uint64_t valueOf(mpz_srcptr number) {
    std::uint64_t value = 0;
    for (std::size_t limb = mpz_size(number); limb-- > 0;) {
        value = value << (GMP_NUMB_BITS / 2) << (GMP_NUMB_BITS / 2) |
                static_cast<std::uint64_t>(mpz_getlimbn(number, static_cast<mp_size_t>(limb)));
    }
    return value;
}

} // namespace

std::uint64_t powerLimitBits() noexcept {
    return (largestLimbCount - workingLimbMargin) * GMP_NUMB_BITS;
}

bool powerWithinLimit(std::uint64_t base, std::uint32_t exponent) {
    return exactPowerBits(base, exponent) <= powerLimitBits();
}

struct BigInt::Value {
    Value() { mpz_init(number); }
    ~Value() { mpz_clear(number); }
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
    mpz_t number;
};

BigInt::BigInt(std::unique_ptr<Value> value) noexcept : value_(std::move(value)) {}

BigInt::BigInt(std::uint64_t value) {
    useOwnAllocation();
    value_ = std::make_unique<Value>();
    // Built from two 32-bit halves: GMP's unsigned long is only 32 bits wide on some platforms.
    mpz_set_ui(value_->number, static_cast<unsigned long>(value >> 32));
    mpz_mul_2exp(value_->number, value_->number, 32);
    mpz_add_ui(value_->number, value_->number, static_cast<unsigned long>(value & 0xFFFFFFFFU));
}

BigInt::BigInt(BigInt&&) noexcept = default;
BigInt& BigInt::operator=(BigInt&&) noexcept = default;
BigInt::~BigInt() = default;

BigInt BigInt::power(std::uint32_t exponent) const {
    // 0 and 1 are their own powers, whatever the exponent: no limit applies to them.
    const std::uint64_t baseBits =
        mpz_cmp_ui(value_->number, 1) > 0 ? mpz_sizeinbase(value_->number, 2) : 0;
    if (baseBits > 0 && !powerWithinLimit(valueOf(value_->number), exponent)) {
        throw powerTooLargeError(baseBits, exponent, powerLimitBits());
    }
    refusePowerBeyondBudget(baseBits, exponent);
    auto result = std::make_unique<Value>();
    powerOnThreads(result->number, value_->number, exponent, powerThreads());
    return BigInt(std::move(result));
}

BigInt BigInt::remainder(const BigInt& modulus) const {
    auto result = std::make_unique<Value>();
    mpz_tdiv_r(result->number, value_->number, modulus.value_->number);
    return BigInt(std::move(result));
}

std::string BigInt::decimalText() const {
    // mpz_sizeinbase may exceed the true digit count by one, never fall short of it.
    std::string text(mpz_sizeinbase(value_->number, 10) + 1, '\0');
    mpz_get_str(text.data(), 10, value_->number);
    text.resize(std::char_traits<char>::length(text.c_str()));
    return text;
}

} // namespace phi
