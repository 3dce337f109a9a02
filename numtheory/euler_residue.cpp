// The residue computed directly: the exact power first, the remainder last.
#include "numtheory/euler_residue.hpp"

#include "console/decimal_text.hpp"
#include "failure/throwable.hpp"
#include "numtheory/coprimes_up_to.hpp"
#include "numtheory/gcd.hpp"

#include <string>
#include <utility>

namespace phi {

namespace {

std::string notCoprimeMessage(std::uint64_t x, std::uint64_t y) {
    std::string message(DecimalText(x).view());
    message += " and ";
    message += DecimalText(y).view();
    message += " are not coprime";
    return message;
}

} // namespace

BigInt eulerResidue(std::uint64_t first, std::uint64_t second) {
    if (second < first) {
        std::swap(first, second);
    }
    const std::uint64_t x = first;
    const std::uint64_t y = second;
    if (gcd(x, y) != 1) {
        throw Exception(notCoprimeMessage(x, y));
    }
    const BigInt base(x);
    // The list's length is all the power needs of it, and counting gives it without the list.
    const std::uint32_t exponent = coprimeCountFor(y);
    const BigInt power = base.power(exponent);
    const BigInt modulus(y);
    return power.remainder(modulus);
}

} // namespace phi
