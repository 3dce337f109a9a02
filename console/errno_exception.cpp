// The message of a refused write.
#include "console/errno_exception.hpp"

#include "platform/platform.hpp"

namespace phi {

namespace {

// The lead-in and the platform's error text are joined into one message before the exception's
// base is constructed.
std::string errnoMessage(std::string_view leadIn, int errorNumber) {
    std::string message(leadIn);
    message += " (";
    message += platform::errorText(errorNumber);
    message += ')';
    return message;
}

} // namespace

// The number is also kept by itself, converted to unsigned, so a negative one would wrap.
ErrnoException::ErrnoException(std::string_view leadIn, int errorNumber,
                               std::source_location origin)
    : Exception(errnoMessage(leadIn, errorNumber), origin),
      errorNumber_(static_cast<std::uint32_t>(errorNumber)) {}

} // namespace phi
