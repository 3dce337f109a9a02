// Memory exhaustion: one ready-made failure, raised without needing memory of its own.
#pragma once

#include "failure/throwable.hpp"

namespace phi {

/// Raised whenever an allocation fails. It has no message, no origin and no trace, so that
/// reporting it needs nothing that memory exhaustion could have taken away.
class OutOfMemoryError final : public Error {
public:
    OutOfMemoryError() : Error(std::string(), NoOrigin{}) {}
    std::string_view kindName() const override { return "OutOfMemoryError"; }
};

/// The one instance, made when the program loads.
const OutOfMemoryError& outOfMemoryError() noexcept;

/// Whether the exception that raises it could be made when the program loaded. Without it no
/// failure can be raised at all (the C++ runtime has no memory for one), so the run must end at
/// once with the diagnostic.
bool outOfMemoryErrorReady() noexcept;

/// Raises the ready-made instance; allocates no memory of its own.
[[noreturn]] void raiseOutOfMemory();

} // namespace phi
