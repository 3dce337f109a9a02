// The installed fatal-failure handler and the run's end through it.
#include "failure/fatal_failure.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace phi {

namespace {

FatalFailureHandler fatalFailureHandler = nullptr;
std::atomic<bool> runEnding{false};

} // namespace

void installFatalFailureHandler(FatalFailureHandler handler) noexcept {
    fatalFailureHandler = handler;
}

void endRunWithFailure(const Throwable& failure) noexcept {
    // Threads of one computation can fail at once (memory refused in two of them): the first
    // ends the run, and the others wait for the process to end, so the failure is reported once.
    if (runEnding.exchange(true)) {
        while (true) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }
    if (fatalFailureHandler != nullptr) {
        fatalFailureHandler(failure);
    }
    // Only reached when no frame is running (a unit test) or the handler returned.
    std::abort();
}

} // namespace phi
