// The report of a failure that is not one of ours.
#include "app/failure_guard.hpp"

#include <string>

namespace phi {

void printForeignFailure(const char* description, DiagnosticChannel& channel) noexcept {
    try {
        std::string message = "Unhandled C++ exception";
        if (description != nullptr) {
            message += ": ";
            message += description;
        }
        printFailure(Error(std::move(message), Throwable::NoOrigin{}), channel);
    } catch (...) {
        printFailure(outOfMemoryError(), channel);
    }
}

} // namespace phi
