// Runs a program as a child process with the descriptors, limits and environment a test asks
// for, and collects what it wrote and how it ended.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace phi::testing_support {

struct ChildSetup {
    enum class Output {
        captured,   // a memory file the test reads back
        fullDevice, // /dev/full: every write fails with ENOSPC
        closed,     // no descriptor at all: EBADF
        readerGone, // a pipe whose read end is already closed: EPIPE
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
    std::string report; // what the child wrote on descriptor 3
};

/// Runs `program` with `arguments` (entry 0 included) and waits for it. The child starts with
/// standard input from /dev/null, default signal dispositions and no signal blocked.
ChildOutcome runChild(const std::string& program, const std::vector<std::string>& arguments,
                      const ChildSetup& setup = {});

/// Text for a message: printable bytes as they are, others as \xNN, cut after `limit` bytes.
std::string shown(const std::string& bytes, std::size_t limit = 200);

} // namespace phi::testing_support
