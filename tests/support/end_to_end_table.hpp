// The table of end-to-end cases (tests/end_to_end_cases.tsv): whole runs of phi, each with its
// exact standard output, standard error and exit status, and how a run is compared with one.
#pragma once

#include "child_process.hpp"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace phi::testing_support {

struct EndToEndCase {
    std::string name;
    enum class Platforms { any, posix, windows };
    Platforms platforms = Platforms::any;
    std::vector<std::string> arguments; // the user's arguments, without the program name
    ChildSetup setup;                   // standard output, standard error, address space
    int status = 0;
    std::string output; // exact; only compared when standard output is captured
    std::string error;  // exact but for the holes errorHole and lineHole
    // phi_line: the output is the model's phi line of the one argument, made only when it is
    // asked for (expectedOutput), never as the table is read. Every test process reads the table,
    // and under an emulator the model's long lines would cost each of them most of a second.
    bool outputIsModelLine = false;
};

/// The case's exact standard output.
std::string expectedOutput(const EndToEndCase& c);

/// A case is shown by its name.
inline void PrintTo(const EndToEndCase& c, std::ostream* os) {
    *os << c.name;
}

/// Stands in an expected standard error for the text of the error standard output meets.
inline constexpr std::string_view errorHole = "{error}";
/// Stands in an expected standard error for any decimal line number.
inline constexpr std::string_view lineHole = "{line}";

/// Every case of the table, in its order. Raises std::runtime_error when the table cannot be
/// read or a line of it is malformed.
const std::vector<EndToEndCase>& endToEndCases();

/// The cases this platform runs: all but those for Windows alone.
std::vector<EndToEndCase> posixCases();

/// The case of this name; raises std::runtime_error when there is none.
const EndToEndCase& endToEndCase(std::string_view name);

/// The error number writes meet on this standard output, 0 when they succeed.
int outputErrorNumber(ChildSetup::Output output);

/// The expected text with every errorHole filled with the text of errorNumber.
std::string withErrorText(std::string expected, int errorNumber);

/// Whether an actual standard error matches an expected one whose errorHoles are filled.
bool errorMatches(std::string_view expected, std::string_view actual);

/// Empty when the run ended as the case expects; otherwise what differed.
std::string mismatch(const EndToEndCase& expected, const ChildOutcome& actual);

} // namespace phi::testing_support
