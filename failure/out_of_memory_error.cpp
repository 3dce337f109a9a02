// The ready-made OutOfMemoryError, built while memory is plentiful.
#include "failure/out_of_memory_error.hpp"

#include "failure/fatal_failure.hpp"

#include <cstdlib>
#include <exception>

namespace phi {

namespace {

const OutOfMemoryError readyMadeOutOfMemoryError;

// The C++ runtime takes an exception's memory with malloc and ends the process with
// std::terminate when it gets none (its emergency pool, taken as it loads, may have been refused
// too), so at a start-up that is itself short of memory, make_exception_ptr must not be tried
// blind. A block larger than any the C library keeps in per-size caches, freed again, goes back
// to the heap's top or its unsorted free blocks, from which the runtime's smaller request is then
// served at once; when not even that block is granted, the ready-made exception stays empty and
// the frame reports the exhaustion. The block is held in a volatile: a compiler may drop a malloc
// whose block is only tested and freed, taking the test as passed (GCC 16 does), and so leave
// make_exception_ptr tried blind.
constexpr std::size_t startUpProbeBytes = 4096;

std::exception_ptr makeReadyMadeException() noexcept {
    void* volatile probe = std::malloc(startUpProbeBytes);
    if (probe == nullptr) {
        return nullptr;
    }
    std::free(probe);
    return std::make_exception_ptr(readyMadeOutOfMemoryError);
}

// Built when the program loads, so that raising it later copies nothing: rethrowing an
// exception_ptr shares the one exception object.
const std::exception_ptr readyMadeOutOfMemoryException = makeReadyMadeException();

} // namespace

const OutOfMemoryError& outOfMemoryError() noexcept {
    return readyMadeOutOfMemoryError;
}

bool outOfMemoryErrorReady() noexcept {
    return readyMadeOutOfMemoryException != nullptr;
}

void raiseOutOfMemory() {
    if (readyMadeOutOfMemoryException == nullptr) {
        endRunWithFailure(readyMadeOutOfMemoryError);
    }
    std::rethrow_exception(readyMadeOutOfMemoryException);
}

} // namespace phi
