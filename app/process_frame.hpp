// What runs around main(): the argument vector, the guard, the final flush, the exit status.
#pragma once

#include "app/print_failure.hpp"
#include "console/output_stream.hpp"

#include <span>
#include <string>

namespace phi {

/// Runs the whole process and returns its exit status: 0, or 1 when a failure escaped main()
/// or standard output could not be flushed.
int runProcess(int argc, char** argv);

/// What the run sequence works with; runProcess uses the platform's and the real main().
struct FrameParts {
    int (*main)(std::span<const std::string> arguments);
    OutputStream& output;
    DiagnosticChannel& channel;
};

/// The run sequence: argument vector, main() inside the guard, diagnostic of an escaping
/// failure, final flush of the output, status.
int runFrame(int argc, char** argv, const FrameParts& parts);

/// The final flush of standard output: when it fails, or the stream failed earlier, writes
/// "Failed to flush stdout: <error text>" and turns a status of 0 into 1.
int finishOutput(int status, OutputStream& output, DiagnosticChannel& channel) noexcept;

} // namespace phi
