// Valgrind pass: every row of the end-to-end table run under memcheck must end exactly as the
// table says, with no invalid access and no block left unreleased at the end.
#include "hardening/end_to_end_cases.hpp"
#include "hardening/sweep_support.hpp"

#include <cstdio>
#include <stdexcept>

namespace {

using namespace phi::hardening;

// Memcheck's own exit status for a run in which it found an error, never one of phi's.
constexpr int memcheckFound = 99;

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s VALGRIND PHI\n", argv[0]);
        return 2;
    }
    const std::vector<EndToEndCase> rows = sweepableCases();
    SweepTally tally;
    forEachInParallel(rows.size(), [&](std::size_t i) {
        const EndToEndCase& row = rows[i];
        // Memcheck's messages go to descriptor 3, so that phi's standard error stays its own.
        std::vector<std::string> arguments{argv[1],
                                           "--quiet",
                                           "--log-fd=3",
                                           "--error-exitcode=" + std::to_string(memcheckFound),
                                           "--leak-check=full",
                                           "--show-leak-kinds=all",
                                           "--errors-for-leak-kinds=all",
                                           argv[2]};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        try {
            const ChildOutcome run = runChild(arguments, {}, row.setup.standardOutput);
            const std::string differences = mismatch(row, run);
            if (!differences.empty() || !run.report.empty()) {
                tally.fault(row.name,
                            differences + "  memcheck: \"" + shown(run.report, 4000) + "\"\n");
            }
            tally.addRuns(1, 0);
            std::printf("  %-32s %s\n", row.name.c_str(), differences.empty() ? "clean" : "FAILED");
        } catch (const std::exception& failure) {
            tally.fault(row.name, std::string("  ") + failure.what() + "\n");
        }
    });
    return tally.finishPass("valgrind pass");
}
