// The ready-made OutOfMemoryError and the last-resort path for failures that cannot unwind.
#include "failure/out_of_memory_error.hpp"

#include <cstdlib>
#include <exception>

namespace phi {

namespace {

const OutOfMemoryError readyMadeOutOfMemoryError;

// Built while memory is plentiful, so that raising it later copies nothing: rethrowing an
// exception_ptr shares the one exception object.
const std::exception_ptr readyMadeOutOfMemoryException =
    std::make_exception_ptr(readyMadeOutOfMemoryError);

FatalFailureHandler fatalFailureHandler = nullptr;

} // namespace

const OutOfMemoryError& outOfMemoryError() noexcept {
    return readyMadeOutOfMemoryError;
}

void raiseOutOfMemory() {
    std::rethrow_exception(readyMadeOutOfMemoryException);
}

void installFatalFailureHandler(FatalFailureHandler handler) noexcept {
    fatalFailureHandler = handler;
}

void endRunWithFailure(const Throwable& failure) noexcept {
    if (fatalFailureHandler != nullptr) {
        fatalFailureHandler(failure);
    }
    // Only reached when no frame is running (a unit test) or the handler returned.
    std::abort();
}

} // namespace phi
