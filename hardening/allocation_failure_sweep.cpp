// Allocation-failure sweep: for every row, the k-th allocation of the run is made to fail, for
// k = 1, 2, ... until a run ends without reaching k; once with that allocation alone failing,
// once with every allocation from k on failing. Each run must end exactly as without injection,
// or as memory exhaustion: stderr exactly OutOfMemoryError@(0) and a newline (followed by the
// final flush's line when standard output had failed anyway), no result line, status 1. A run
// that ends normally must have released every block it obtained.
#include "hardening/end_to_end_cases.hpp"
#include "hardening/sweep_support.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace {

using namespace phi::hardening;

struct SweepCase {
    EndToEndCase expected;
    std::vector<std::string> environment; // write injection, for rows whose output fails
    int writeError;                       // the error standard output meets, 0 when none
};

std::vector<SweepCase> sweepCases() {
    std::vector<SweepCase> cases;
    for (EndToEndCase& row : sweepableCases()) {
        const int error = phi::testing_support::outputErrorNumber(row.setup.standardOutput);
        cases.push_back({std::move(row), {}, error});
    }
    // A line long enough for worker threads, whose allocations are refused in turn too: its
    // stretches, the threads' stacks.
    EndToEndCase lineOnThreads;
    lineOnThreads.name = "line_on_threads";
    lineOnThreads.arguments = {"2500000"};
    lineOnThreads.output = phiLine(2500000);
    cases.push_back({std::move(lineOnThreads), {}, 0});
    // Write failures met with the output captured, so that what reached it is seen too.
    const auto failingWrites = [](const std::string& name, const std::string& tableName,
                                  std::size_t bytesTaken, std::string error) {
        EndToEndCase row = capturedCase(name, tableName);
        row.output.resize(bytesTaken);
        row.error = std::move(error);
        row.status = 1;
        return row;
    };
    cases.push_back({failingWrites("second_write_fails_eio", "phi_line_of_100000", 16384,
                                   escapedWriteFailure(EIO)),
                     {"PHI_INJECT_WRITE=2", "PHI_INJECT_WRITE_KIND=eio"},
                     EIO});
    cases.push_back({failingWrites("message_flush_fails_epipe", "letters", 0, flushFailure(EPIPE)),
                     {"PHI_INJECT_WRITE=1", "PHI_INJECT_WRITE_KIND=epipe"},
                     EPIPE});
    cases.push_back(
        {failingWrites("residue_flush_fails_enospc", "twelve_thirty_five", 0, flushFailure(ENOSPC)),
         {"PHI_INJECT_WRITE=1", "PHI_INJECT_WRITE_KIND=enospc"},
         ENOSPC});
    return cases;
}

// The diagnostic of exhausted memory, as the table has it where an address-space limit ends a run.
const std::string outOfMemory = endToEndCase("memory_runs_out_while_the_coprime_list_grows").error;

// Failure points the program absorbed: the run ended exactly as without injection.
std::atomic<std::uint64_t> absorbedPoints{0};

// Empty when the run ended as memory exhaustion may end this row; otherwise what differed.
std::string outOfMemoryMismatch(const SweepCase& row, const ChildOutcome& run) {
    std::string differences;
    if (!run.exited || run.status != 1) {
        differences += "  not status 1\n";
    }
    const bool flushLine =
        row.writeError != 0 && run.standardError == outOfMemory + flushFailure(row.writeError);
    if (run.standardError != outOfMemory && !flushLine) {
        differences += "  stderr \"" + shown(run.standardError) + "\"\n";
    }
    // Output that failed anyway may have taken whole buffers before memory ran out; output
    // that works must have received nothing.
    const std::string& full = row.expected.output;
    const bool allowed = row.writeError != 0 ? run.standardOutput.size() <= full.size() &&
                                                   full.compare(0, run.standardOutput.size(),
                                                                run.standardOutput) == 0
                                             : run.standardOutput.empty();
    if (!allowed) {
        differences += "  stdout \"" + shown(run.standardOutput) + "\"\n";
    }
    return differences;
}

// The report but for its write lines: what was refused, what started, and the end.
std::string reportWithoutWrites(const std::string& report) {
    std::string events;
    for (const auto& fields : reportLines(report)) {
        if (fields.empty() || fields[0] == "write") {
            continue;
        }
        events += " ";
        for (const std::string& field : fields) {
            events += " " + field;
        }
        events += "\n";
    }
    return events;
}

std::string describe(const ChildOutcome& run) {
    return (run.exited ? "  status " : "  signal ") + std::to_string(run.status) + "\n  stdout \"" +
           shown(run.standardOutput) + "\"\n  stderr \"" + shown(run.standardError) +
           "\"\n  report \"" + shown(run.report, 400) + "\"\n";
}

void sweep(const std::string& program, const SweepCase& row, bool onward, SweepTally& tally) {
    const char* mode = onward ? "onward" : "once";
    std::vector<std::string> arguments{program};
    arguments.insert(arguments.end(), row.expected.arguments.begin(), row.expected.arguments.end());
    std::uint64_t runs = 0;
    std::uint64_t points = 0;
    std::uint64_t immediateEnds = 0; // inside GMP, where the run ends without unwinding
    for (std::uint64_t k = 1;; ++k) {
        std::vector<std::string> environment = row.environment;
        environment.push_back("PHI_INJECT_REPORT_FD=3");
        environment.push_back("PHI_INJECT_ALLOCATION=" + std::to_string(k));
        if (onward) {
            environment.push_back("PHI_INJECT_ALLOCATION_ONWARD=1");
        }
        const ChildOutcome run =
            runChild(arguments, environment, row.expected.setup.standardOutput);
        ++runs;
        const std::string where =
            row.expected.name + " (" + mode + ", allocation " + std::to_string(k) + ")";
        const bool reached =
            run.report.find("allocation " + std::to_string(k) + " failed\n") != std::string::npos;
        const std::string asBefore = mismatch(row.expected, run);
        const ReportEnd end = reportEnd(run.report);
        if (end.present && (end.live != 0 || end.untracked)) {
            tally.fault(where, "  " + std::to_string(end.live) + " blocks never released\n" +
                                   describe(run));
        }
        if (!reached) {
            if (!asBefore.empty()) {
                tally.fault(where, "  a run without injection differs:\n" + asBefore +
                                       "  report without its writes:\n" +
                                       reportWithoutWrites(run.report));
            }
            if (!end.present) {
                tally.fault(where,
                            "  a run without injection did not end normally\n" + describe(run));
            }
            break;
        }
        ++points;
        if (!end.present) {
            ++immediateEnds;
        }
        if (asBefore.empty()) {
            ++absorbedPoints;
        } else if (!outOfMemoryMismatch(row, run).empty()) {
            tally.fault(where,
                        "  neither the normal outcome nor memory exhaustion:\n" + describe(run));
        }
        if (k == 100000) {
            tally.fault(where, "  the run never stops reaching new allocations\n");
            break;
        }
    }
    tally.addRuns(runs, points, immediateEnds);
    std::printf("  %-32s %-6s %4llu runs, %4llu failure points (%llu ended at once)\n",
                row.expected.name.c_str(), mode, static_cast<unsigned long long>(runs),
                static_cast<unsigned long long>(points),
                static_cast<unsigned long long>(immediateEnds));
}

// Every route by which memory can be obtained is counted, and refused when its turn comes.
void probeRoutes(const std::string& probe, SweepTally& tally) {
    const char* routes[] = {"malloc",
                            "calloc",
                            "realloc",
                            "aligned_alloc",
                            "posix_memalign",
                            "memalign",
                            "operator_new",
                            "operator_new_nothrow",
                            "operator_new_aligned",
                            "mmap",
                            "mremap"};
    for (const char* route : routes) {
        for (const bool injected : {false, true}) {
            std::vector<std::string> environment{"PHI_INJECT_REPORT_FD=3"};
            if (injected) {
                environment.push_back("PHI_INJECT_ALLOCATION=3");
            }
            const ChildOutcome run = runChild({probe, route}, environment, Output::captured);
            const ReportEnd end = reportEnd(run.report);
            const bool refused = run.report.find("allocation 3 failed\n") != std::string::npos;
            if (run.standardOutput != (injected ? "refused\n" : "granted\n") ||
                refused != injected || !end.present || end.live != 0 || !run.exited ||
                run.status != 0) {
                tally.fault(std::string("route ") + route + (injected ? " (refused)" : ""),
                            describe(run));
            }
            tally.addRuns(1, injected ? 1 : 0);
        }
    }
    std::printf("  every allocation route counted and refused in turn\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s PHI_INJECTED INJECTION_PROBE [LABEL]\n", argv[0]);
        return 2;
    }
    const std::string program = argv[1];
    const std::vector<SweepCase> cases = sweepCases();
    SweepTally tally;
    try {
        probeRoutes(argv[2], tally);
    } catch (const std::exception& failure) {
        tally.fault("routes", std::string("  ") + failure.what() + "\n");
    }
    forEachInParallel(cases.size() * 2, [&](std::size_t i) {
        const SweepCase& row = cases[i / 2];
        try {
            sweep(program, row, i % 2 == 1, tally);
        } catch (const std::exception& failure) {
            tally.fault(row.expected.name, std::string("  ") + failure.what() + "\n");
        }
    });
    std::printf("failure points that ended exactly as without injection: %llu\n",
                static_cast<unsigned long long>(absorbedPoints.load()));
    return tally.finish(argc == 4 ? argv[3] : "allocation-failure sweep");
}
