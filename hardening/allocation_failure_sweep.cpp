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
    for (EndToEndCase& row : endToEndCases()) {
        const int error = row.target == OutputTarget::fullDevice   ? ENOSPC
                          : row.target == OutputTarget::closedPipe ? EPIPE
                                                                   : 0;
        cases.push_back({std::move(row), {}, error});
    }
    // A scan long enough for worker threads, whose allocations are refused in turn too.
    cases.push_back(
        {{"scan_on_threads", {"2500000"}, OutputTarget::capture, phiLine(2500000), "", 0}, {}, 0});
    // Write failures met with the output captured, so that what reached it is seen too.
    const std::string longLine = phiLine(100000);
    cases.push_back({{"second_write_fails_eio",
                      {"100000"},
                      OutputTarget::capture,
                      longLine.substr(0, 16384),
                      escapedWriteFailure(EIO),
                      1},
                     {"PHI_INJECT_WRITE=2", "PHI_INJECT_WRITE_KIND=eio"},
                     EIO});
    cases.push_back({{"message_flush_fails_epipe",
                      {"12abc"},
                      OutputTarget::capture,
                      "",
                      flushFailure(EPIPE),
                      1},
                     {"PHI_INJECT_WRITE=1", "PHI_INJECT_WRITE_KIND=epipe"},
                     EPIPE});
    cases.push_back({{"residue_flush_fails_enospc",
                      {"12", "35"},
                      OutputTarget::capture,
                      "",
                      flushFailure(ENOSPC),
                      1},
                     {"PHI_INJECT_WRITE=1", "PHI_INJECT_WRITE_KIND=enospc"},
                     ENOSPC});
    return cases;
}

const std::string outOfMemory = "OutOfMemoryError@(0)\n";

// Failure points the program absorbed: the run ended exactly as without injection.
std::atomic<std::uint64_t> absorbedPoints{0};

// Empty when the run ended as memory exhaustion may end this row; otherwise what differed.
std::string outOfMemoryMismatch(const SweepCase& row, const ChildResult& run) {
    std::string differences;
    if (run.signal != 0 || run.exitStatus != 1) {
        differences += "  not status 1\n";
    }
    const bool flushLine =
        row.writeError != 0 && run.error == outOfMemory + flushFailure(row.writeError);
    if (run.error != outOfMemory && !flushLine) {
        differences += "  stderr \"" + shown(run.error) + "\"\n";
    }
    // Output that failed anyway may have taken whole buffers before memory ran out; output
    // that works must have received nothing.
    const std::string& full = row.expected.output;
    const bool allowed = row.writeError != 0
                             ? run.output.size() <= full.size() &&
                                   full.compare(0, run.output.size(), run.output) == 0
                             : run.output.empty();
    if (!allowed) {
        differences += "  stdout \"" + shown(run.output) + "\"\n";
    }
    return differences;
}

std::string describe(const ChildResult& run) {
    return "  status " + std::to_string(run.exitStatus) + " signal " + std::to_string(run.signal) +
           "\n  stdout \"" + shown(run.output) + "\"\n  stderr \"" + shown(run.error) +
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
        const ChildResult run = runChild(arguments, environment, row.expected.target);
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
                tally.fault(where, "  a run without injection differs:\n" + asBefore);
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
            const ChildResult run = runChild({probe, route}, environment, OutputTarget::capture);
            const ReportEnd end = reportEnd(run.report);
            const bool refused = run.report.find("allocation 3 failed\n") != std::string::npos;
            if (run.output != (injected ? "refused\n" : "granted\n") || refused != injected ||
                !end.present || end.live != 0 || run.exitStatus != 0) {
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
