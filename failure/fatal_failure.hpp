// The last-resort path for a failure that cannot be raised, and the handler that ends the run.
#pragma once

#include "failure/throwable.hpp"

namespace phi {

/// Where unwinding is impossible (inside a C library's allocation callback), a failure ends the
/// run through this handler instead of being raised. The process frame installs one that reports
/// the failure exactly as if it had escaped main() and then ends the process.
using FatalFailureHandler = void (*)(const Throwable&);
void installFatalFailureHandler(FatalFailureHandler handler) noexcept;

/// Hands the failure to the installed handler; aborts when there is none or it returns.
[[noreturn]] void endRunWithFailure(const Throwable& failure) noexcept;

} // namespace phi
