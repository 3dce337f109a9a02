// The run sequence of the process.
#include "app/process_frame.hpp"

#include "app/failure_guard.hpp"
#include "app/main.hpp"
#include "console/standard_output.hpp"
#include "failure/fatal_failure.hpp"
#include "failure/out_of_memory_error.hpp"
#include "platform/platform.hpp"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace phi {

namespace {

// A failure met where unwinding is impossible ends the run here, reported as if it had
// escaped main(). Nothing else is run: the caller's state may be half-built.
[[noreturn]] void endRunNow(const Throwable& failure) {
    DiagnosticChannel& channel = platformDiagnostics();
    printFailure(failure, channel);
    std::_Exit(finishOutput(1, standardOutput(), channel));
}

// A processor fault cannot be raised as a C++ failure from the instruction that faulted, so it
// ends the run here, reported as the Error it stands for.
void endRunOnFault(std::string_view fault) noexcept {
    try {
        const Error failure(std::string(fault), Throwable::NoOrigin{});
        endRunNow(failure);
    } catch (...) {
        endRunNow(outOfMemoryError());
    }
}

} // namespace

int finishOutput(int status, OutputStream& output, DiagnosticChannel& channel) noexcept {
    if (!output.flush()) {
        channel.writeError("Failed to flush stdout: ");
        channel.writeError(platform::errorText(output.errorNumber()));
        channel.writeError("\n");
        if (status == 0) {
            status = 1;
        }
    }
    return status;
}

int runProcess(int argc, char** argv) {
    return runFrame(argc, argv, FrameParts{main, standardOutput(), platformDiagnostics()});
}

int runFrame(int argc, char** argv, const FrameParts& parts) {
    DiagnosticChannel& channel = parts.channel;
    if (!outOfMemoryErrorReady()) {
        // Memory ran out before the program's own code ran; nothing can be raised.
        printFailure(outOfMemoryError(), channel);
        return finishOutput(1, parts.output, channel);
    }
    int status = 0;
    std::optional<std::vector<std::string>> arguments;
    const bool prepared = runGuarded(
        [&] {
            installFatalFailureHandler(endRunNow);
            platform::reportProcessorFaults(endRunOnFault);
            platform::prepareProcess();
            arguments = platform::argumentVector(argc, argv);
        },
        channel);
    if (!prepared) {
        status = 1;
    } else if (!runGuarded([&] { status = parts.main(*arguments); }, channel)) {
        status = 1;
    }
    if (!runGuarded([&] { arguments.reset(); }, channel) && status == 0) {
        status = 1;
    }
    return finishOutput(status, parts.output, channel);
}

} // namespace phi
