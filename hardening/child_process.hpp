// Running a program as a child process with its output captured or sent to a failing device.
#pragma once

#include <string>
#include <vector>

namespace phi::hardening {

/// Where the child's standard output goes.
enum class OutputTarget {
    capture,    // a memory file, read back afterwards
    fullDevice, // /dev/full: every write fails with ENOSPC
    closedPipe, // a pipe whose reading end is closed: every write fails with EPIPE
};

struct ChildResult {
    std::string output; // empty unless captured
    std::string error;
    std::string report;  // what the child wrote on file descriptor 3
    int exitStatus = -1; // -1 when the child did not exit normally
    int signal = 0;      // the signal that ended it, 0 when it exited
};

/// Runs the program with exactly these arguments (entry 0 included) and exactly this
/// environment, and waits for it to end.
ChildResult runChild(const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment, OutputTarget target);

/// Text for a message: printable bytes as they are, others as \xNN, cut after `limit` bytes.
std::string shown(const std::string& bytes, std::size_t limit = 200);

} // namespace phi::hardening
