// The failure of a refused write, carrying the platform's error number.
#pragma once

#include "failure/throwable.hpp"

#include <cerrno>
#include <cstdint>

namespace phi {

/// Its message is the lead-in, then " (", the platform's text for the error number, then ")".
class ErrnoException final : public Exception {
public:
    /// Takes the error number the platform reports right now.
    explicit ErrnoException(std::string_view leadIn,
                            std::source_location origin = std::source_location::current())
        : ErrnoException(leadIn, errno, origin) {}
    ErrnoException(std::string_view leadIn, int errorNumber,
                   std::source_location origin = std::source_location::current());

    std::string_view kindName() const override { return "ErrnoException"; }
    std::uint32_t errorNumber() const noexcept { return errorNumber_; }

private:
    std::uint32_t errorNumber_;
};

} // namespace phi
