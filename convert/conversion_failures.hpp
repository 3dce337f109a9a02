// The failures of turning argument text into a number.
#pragma once

#include "failure/throwable.hpp"

namespace phi {

/// The text is empty, or holds a character that is not a decimal digit.
class ConvException : public Exception {
public:
    explicit ConvException(std::string message,
                           std::source_location origin = std::source_location::current())
        : Exception(std::move(message), origin) {}
    std::string_view kindName() const override { return "ConvException"; }
};

/// The digits stand for a value above 18446744073709551615.
class ConvOverflowException final : public ConvException {
public:
    explicit ConvOverflowException(std::string message,
                                   std::source_location origin = std::source_location::current())
        : ConvException(std::move(message), origin) {}
    std::string_view kindName() const override { return "ConvOverflowException"; }
};

/// The character to be read is not well-formed UTF-8.
class UTFException final : public Exception {
public:
    explicit UTFException(std::string message,
                          std::source_location origin = std::source_location::current())
        : Exception(std::move(message), origin) {}
    std::string_view kindName() const override { return "UTFException"; }
};

} // namespace phi
