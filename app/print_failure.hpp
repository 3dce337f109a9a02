// The diagnostic of a failure that ends the run.
#pragma once

#include "failure/throwable.hpp"

#include <string_view>

namespace phi {

/// Where diagnostics go: standard error, or a dialog when the process has no console window.
class DiagnosticChannel {
public:
    virtual ~DiagnosticChannel() = default;
    virtual bool hasConsoleWindow() noexcept = 0;
    virtual void writeError(std::string_view piece) noexcept = 0;
    virtual void showDialog(std::string_view text, std::string_view caption) noexcept = 0;
};

/// The platform's standard error and dialog.
DiagnosticChannel& platformDiagnostics() noexcept;

/// Writes "<kind>@<file>(<line>)", then ": <message>" when there is a message, then the trace
/// block when there is a trace, then a newline. Raises nothing; a failed write is ignored.
void printFailure(const Throwable& failure, DiagnosticChannel& channel) noexcept;
void printFailure(const Throwable& failure) noexcept;

} // namespace phi
