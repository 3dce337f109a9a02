// Threaded-power check: the residue check's power, whose big squarings run on worker threads,
// run with memory refused on a worker at named points (its first allocation, one in the middle,
// its last, and every one from the first on, where several threads fail at once) must end
// exactly as exhausted memory does: one OutOfMemoryError@(0), status 1, nothing on stdout. Run
// with thread creation refused, it must print exactly the plain result.
#include "hardening/end_to_end_cases.hpp"
#include "hardening/sweep_support.hpp"

#include <cstdio>
#include <stdexcept>

namespace {

using namespace phi::hardening;

// 2000002^2000002, 42 Mbit: its last squarings are on threads on any machine with 2 processors,
// and nothing else of the run is (the exponent is counted, not listed), so that every allocation
// made on another thread is the power's.
const std::vector<std::string> threadedPower{"2000002", "2000003"};
const std::string outOfMemory = "OutOfMemoryError@(0)\n";

std::string describe(const ChildOutcome& run) {
    return (run.exited ? "  status " : "  signal ") + std::to_string(run.status) + "\n  stdout \"" +
           shown(run.standardOutput) + "\"\n  stderr \"" + shown(run.standardError) +
           "\"\n  report \"" + shown(run.report, 400) + "\"\n";
}

// How many allocations the run made on threads other than the first, from its report's end.
std::uint64_t workerAllocations(const std::string& report) {
    for (const auto& fields : reportLines(report)) {
        if (fields.size() == 3 && fields[0] == "worker" && fields[1] == "allocations") {
            return std::stoull(fields[2]);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PHI_INJECTED\n", argv[0]);
        return 2;
    }
    const std::string program = argv[1];
    EndToEndCase expected;
    expected.name = "threaded_power";
    expected.arguments = threadedPower;
    expected.output = "1\n";
    SweepTally tally;
    const auto run = [&](std::vector<std::string> environment) {
        environment.push_back("PHI_INJECT_REPORT_FD=3");
        std::vector<std::string> arguments{program};
        arguments.insert(arguments.end(), threadedPower.begin(), threadedPower.end());
        return runChild(arguments, environment, Output::captured);
    };
    try {
        const ChildOutcome plain = run({});
        const std::string plainDifferences = mismatch(expected, plain);
        if (!plainDifferences.empty()) {
            tally.fault("plain run", plainDifferences + describe(plain));
        }
        const std::uint64_t workers = workerAllocations(plain.report);
        std::printf("  plain run: %llu allocations on worker threads\n",
                    static_cast<unsigned long long>(workers));
        if (workers == 0) {
            tally.fault("plain run", "  no allocation was made on a worker thread\n");
        }
        tally.addRuns(1, 0);
        // Refused at the k-th worker allocation, or from it on. Threads share the work as they
        // come, so the count differs a little from run to run: the last is taken from each run
        // until one reaches it.
        const auto refuse = [&](const std::string& where, std::uint64_t k, bool onward) {
            std::vector<std::string> environment{"PHI_INJECT_WORKER_ALLOCATION=" +
                                                 std::to_string(k)};
            if (onward) {
                environment.push_back("PHI_INJECT_WORKER_ALLOCATION_ONWARD=1");
            }
            const ChildOutcome refused = run(environment);
            const bool reached = refused.report.find("worker allocation " + std::to_string(k) +
                                                     " failed\n") != std::string::npos;
            if (reached &&
                (!refused.exited || refused.status != 1 || refused.standardError != outOfMemory ||
                 !refused.standardOutput.empty())) {
                tally.fault(where, "  not exactly the memory diagnostic:\n" + describe(refused));
            }
            tally.addRuns(1, reached ? 1 : 0);
            std::printf("  %-36s worker allocation %llu %s\n", where.c_str(),
                        static_cast<unsigned long long>(k), reached ? "refused" : "not reached");
            return reached ? 0 : workerAllocations(refused.report);
        };
        if (workers > 0) {
            if (refuse("the first worker allocation", 1, false) != 0) {
                tally.fault("the first worker allocation", "  not reached\n");
            }
            if (refuse("a worker allocation in the middle", workers / 2 + 1, false) != 0) {
                tally.fault("a worker allocation in the middle", "  not reached\n");
            }
            std::uint64_t last = workers;
            for (int attempt = 0; last != 0; ++attempt) {
                if (attempt == 5) {
                    tally.fault("the last worker allocation", "  never reached\n");
                    break;
                }
                last = refuse("the last worker allocation", last, false);
            }
            if (refuse("every worker allocation", 1, true) != 0) {
                tally.fault("every worker allocation", "  not reached\n");
            }
        }
        // Threads refused: the power on fewer threads, or on the calling one alone.
        for (const char* first : {"1", "2"}) {
            const ChildOutcome fewer =
                run({std::string("PHI_INJECT_THREAD=") + first, "PHI_INJECT_THREAD_ONWARD=1"});
            const std::string differences = mismatch(expected, fewer);
            if (!differences.empty()) {
                tally.fault(std::string("threads refused from ") + first,
                            differences + describe(fewer));
            }
            tally.addRuns(1, 1);
            std::printf("  threads refused from %s: the plain result\n", first);
        }
    } catch (const std::exception& failure) {
        tally.fault("threaded power", std::string("  ") + failure.what() + "\n");
    }
    return tally.finishPass("threaded-power check");
}
