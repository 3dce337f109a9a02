// Runs a program as a child process with the descriptors, limits and environment a test asks
// for, and collects what it wrote and how it ended.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace phi::testing_support {

struct ChildSetup {
    enum class Output {
        captured,   // a file the test reads back
        fullDevice, // /dev/full
        closed,     // no descriptor at all
        readerGone, // a pipe whose read end is already closed
    };
    Output standardOutput = Output::captured;
    bool standardErrorClosed = false;
    std::optional<unsigned long> addressSpaceLimit;      // bytes
    std::string workingDirectory;                        // empty: the test's own
    std::optional<std::vector<std::string>> environment; // replaces the test's own
};

struct ChildOutcome {
    bool exited = false; // false when a signal ended it
    int status = -1;     // exit status, or the signal number
    std::string standardOutput;
    std::string standardError;
};

/// Runs `program` with `arguments` (entry 0 included) and waits for it.
ChildOutcome runChild(const std::string& program, const std::vector<std::string>& arguments,
                      const ChildSetup& setup = {});

/// The command that runs the built phi with the user's arguments, its program first: the binary
/// itself, or in a cross build the emulator that runs it. The program sees "phi" as entry 0.
std::vector<std::string> phiCommand(const std::vector<std::string>& userArguments);

/// Runs the built phi with the user's arguments; entry 0 is "phi".
ChildOutcome runPhi(const std::vector<std::string>& userArguments, const ChildSetup& setup = {});

} // namespace phi::testing_support
