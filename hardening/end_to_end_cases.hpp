// The end-to-end table: whole runs of phi, each with its exact standard output, standard error
// and exit status.
#pragma once

#include "hardening/child_process.hpp"

#include <string>
#include <vector>

namespace phi::hardening {

struct EndToEndCase {
    std::string name;
    std::vector<std::string> arguments; // the user's arguments, without the program name
    OutputTarget target;
    std::string output; // exact; only compared when the output is captured
    std::string error;  // exact, but for sourceLine, which stands for any line number
    int status;
};

/// Stands in an expected standard error for the decimal line number of a failure's origin.
inline constexpr const char* sourceLine = "<line>";

std::vector<EndToEndCase> endToEndCases();

/// The phi line of n, computed here with a plain gcd loop.
std::string phiLine(unsigned long n);

/// The diagnostic of a write failure that escaped main, then the final flush's line.
std::string escapedWriteFailure(int errorNumber);
/// The final flush's line alone.
std::string flushFailure(int errorNumber);

/// Whether an actual standard error matches an expected one that may hold sourceLine.
bool errorMatches(const std::string& expected, const std::string& actual);

/// Empty when the run ended as the case expects; otherwise what differed.
std::string mismatch(const EndToEndCase& expected, const ChildResult& actual);

} // namespace phi::hardening
