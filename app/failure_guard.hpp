// Runs one step of the process so that no failure of any kind gets past it.
#pragma once

#include "app/print_failure.hpp"
#include "failure/out_of_memory_error.hpp"

#include <exception>
#include <new>

namespace phi {

/// Reports a failure that is not one of ours: a standard exception by its text, anything else
/// as unknown.
void printForeignFailure(const char* description, DiagnosticChannel& channel) noexcept;

/// Runs the step; returns true when it ended normally. A failure is reported with printFailure,
/// whatever its type: std::bad_alloc as the ready-made OutOfMemoryError, and anything else the
/// C++ runtime can throw as an Error, so that nothing ever reaches std::terminate.
template <typename Step> bool runGuarded(Step&& step, DiagnosticChannel& channel) noexcept {
    try {
        step();
        return true;
    } catch (const Throwable& failure) {
        printFailure(failure, channel);
    } catch (const std::bad_alloc&) {
        printFailure(outOfMemoryError(), channel);
    } catch (const std::exception& failure) {
        printForeignFailure(failure.what(), channel);
    } catch (...) {
        printForeignFailure(nullptr, channel);
    }
    return false;
}

} // namespace phi
