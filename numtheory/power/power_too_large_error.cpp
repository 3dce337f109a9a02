// The message of a power too large for the big-integer library.
#include "numtheory/power/power_too_large_error.hpp"

#include "console/decimal_text.hpp"

#include <string>

namespace phi {

Error powerTooLargeError(std::uint64_t baseBits, std::uint32_t exponent, std::uint64_t limitBits,
                         std::source_location origin) {
    std::string message = "Power too large for the big-integer library: a ";
    message += DecimalText(baseBits).view();
    message += "-bit base to the power ";
    message += DecimalText(exponent).view();
    message += " exceeds its limit of ";
    message += DecimalText(limitBits).view();
    message += " bits";
    return Error(std::move(message), origin);
}

} // namespace phi
