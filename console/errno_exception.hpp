// The failure of a refused write, carrying the platform's error number.
#pragma once

#include "failure/throwable.hpp"

#include <cstdint>

namespace phi {

/// Its message is the lead-in, then " (", the platform's text for the error number, then ")".
class ErrnoException final : public Exception {
public:
    /// The lead-in and the error number the platform reported for the refused write.
    ErrnoException(std::string_view leadIn, int errorNumber,
                   std::source_location origin = std::source_location::current());

    std::string_view kindName() const override { return "ErrnoException"; }
    std::uint32_t errorNumber() const noexcept { return errorNumber_; }

private:
    std::uint32_t errorNumber_;
};

} // namespace phi
