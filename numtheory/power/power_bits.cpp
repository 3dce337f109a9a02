// The power's size from bounds on its leading bits: the power is formed left to right with only
// its leading `precision` bits kept, once rounded down and once rounded up, so that the two
// results bound it from below and above. Where both have the same bit count, so has the power;
// where they differ (a power very close below a power of two), the precision is doubled. The
// power of an odd base above 1 is never a power of two, so that ends.
#include "numtheory/power/power_bits.hpp"

#include <bit>
#include <cstdint>
#include <initializer_list>

#include <gmp.h>

namespace phi {

namespace {

// An mpz of a 64-bit value, from two 32-bit halves: GMP's unsigned long may have 32 bits only.
class Number {
public:
    explicit Number(std::uint64_t value) {
        mpz_init_set_ui(value_, static_cast<unsigned long>(value >> 32));
        mpz_mul_2exp(value_, value_, 32);
        mpz_add_ui(value_, value_, static_cast<unsigned long>(value & 0xFFFFFFFFU));
    }
    ~Number() { mpz_clear(value_); }
    Number(const Number&) = delete;
    Number& operator=(const Number&) = delete;
    mpz_ptr get() { return value_; }

private:
    mpz_t value_;
};

// m * 2^shift, with m cut to at most `precision` bits, down or up.
struct Bound {
    Number mantissa{1};
    std::uint64_t shift = 0;

    void cut(std::uint64_t precision, bool up) {
        const std::uint64_t bits = mpz_sizeinbase(mantissa.get(), 2);
        if (bits > precision) {
            const auto drop = static_cast<mp_bitcnt_t>(bits - precision);
            (up ? mpz_cdiv_q_2exp : mpz_fdiv_q_2exp)(mantissa.get(), mantissa.get(), drop);
            shift += drop;
        }
    }
    std::uint64_t bits() { return mpz_sizeinbase(mantissa.get(), 2) + shift; }
};

// Bit counts of a lower and an upper bound of odd^exponent.
void boundPowerBits(std::uint64_t odd, std::uint32_t exponent, std::uint64_t precision,
                    std::uint64_t& lowest, std::uint64_t& highest) {
    Number base(odd);
    Bound low;
    Bound high;
    for (auto bit = static_cast<int>(std::bit_width(exponent)) - 1; bit >= 0; --bit) {
        for (Bound* bound : {&low, &high}) {
            mpz_mul(bound->mantissa.get(), bound->mantissa.get(), bound->mantissa.get());
            bound->shift *= 2;
            if ((exponent >> bit & 1U) != 0) {
                mpz_mul(bound->mantissa.get(), bound->mantissa.get(), base.get());
            }
            bound->cut(precision, bound == &high);
        }
    }
    lowest = low.bits();
    highest = high.bits();
}

} // namespace

std::uint64_t exactPowerBits(std::uint64_t base, std::uint32_t exponent) {
    const auto twos = static_cast<unsigned>(std::countr_zero(base));
    const std::uint64_t odd = base >> twos;
    const std::uint64_t twosBits = std::uint64_t{twos} * exponent;
    if (odd == 1) {
        return twosBits + 1;
    }
    for (std::uint64_t precision = 128;; precision *= 2) {
        std::uint64_t lowest = 0;
        std::uint64_t highest = 0;
        boundPowerBits(odd, exponent, precision, lowest, highest);
        if (lowest == highest) {
            return twosBits + lowest;
        }
    }
}

} // namespace phi
