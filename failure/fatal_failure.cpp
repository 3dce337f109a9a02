// The installed fatal-failure handler and the run's end through it.
#include "failure/fatal_failure.hpp"

#include <cstdlib>

namespace phi {

namespace {

FatalFailureHandler fatalFailureHandler = nullptr;

} // namespace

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
