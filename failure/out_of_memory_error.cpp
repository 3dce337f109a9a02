// The ready-made OutOfMemoryError, built while memory is plentiful.
#include "failure/out_of_memory_error.hpp"

#include <exception>

namespace phi {

namespace {

const OutOfMemoryError readyMadeOutOfMemoryError;

// Built while memory is plentiful, so that raising it later copies nothing: rethrowing an
// exception_ptr shares the one exception object.
const std::exception_ptr readyMadeOutOfMemoryException =
    std::make_exception_ptr(readyMadeOutOfMemoryError);

} // namespace

const OutOfMemoryError& outOfMemoryError() noexcept {
    return readyMadeOutOfMemoryError;
}

void raiseOutOfMemory() {
    std::rethrow_exception(readyMadeOutOfMemoryException);
}

} // namespace phi
