// Thread-refusal check: a line long enough for worker threads, run with thread creation refused
// from the k-th on and with the processors cut down by an affinity mask, must print exactly the
// result of the plain run, and start no more threads than the mask allows; into a pipe, none.
#include "hardening/end_to_end_cases.hpp"
#include "hardening/sweep_support.hpp"

#include <cstdio>
#include <stdexcept>

#include <sched.h>

namespace {

using namespace phi::hardening;

// Long enough for its line to take up to three threads (a million candidates each).
const std::vector<std::string> longScan{"3500000"};

struct ThreadReport {
    unsigned started = 0;
    unsigned refused = 0;
};

ThreadReport threadReport(const std::string& report) {
    ThreadReport threads;
    for (const auto& fields : reportLines(report)) {
        if (fields.size() == 3 && fields[0] == "thread") {
            threads.started += fields[2] == "started" ? 1U : 0U;
            threads.refused += fields[2] == "refused" ? 1U : 0U;
        }
    }
    return threads;
}

std::string describe(const ChildOutcome& run) {
    return (run.exited ? "  status " : "  signal ") + std::to_string(run.status) + "\n  stdout \"" +
           shown(run.standardOutput) + "\"\n  stderr \"" + shown(run.standardError) +
           "\"\n  report \"" + shown(run.report, 400) + "\"\n";
}

unsigned processorsAllowed() {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    return sched_getaffinity(0, sizeof mask, &mask) == 0 ? static_cast<unsigned>(CPU_COUNT(&mask))
                                                         : 1U;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PHI_INJECTED TASKSET\n", argv[0]);
        return 2;
    }
    const std::string program = argv[1];
    const std::string taskset = argv[2];
    EndToEndCase expected;
    expected.name = "long_scan";
    expected.arguments = longScan;
    expected.output = phiLine(3500000);
    SweepTally tally;
    const auto check = [&](const std::string& where, std::vector<std::string> arguments,
                           std::vector<std::string> environment, unsigned mostStarted) {
        environment.push_back("PHI_INJECT_REPORT_FD=3");
        arguments.insert(arguments.end(), longScan.begin(), longScan.end());
        const ChildOutcome run = runChild(arguments, environment, Output::captured);
        const std::string differences = mismatch(expected, run);
        if (!differences.empty()) {
            tally.fault(where, differences + describe(run));
        }
        const ThreadReport threads = threadReport(run.report);
        if (threads.started > mostStarted) {
            tally.fault(where, "  " + std::to_string(threads.started) + " threads started\n" +
                                   describe(run));
        }
        tally.addRuns(1, threads.refused);
        std::printf("  %-40s %u started, %u refused\n", where.c_str(), threads.started,
                    threads.refused);
        return threads;
    };
    try {
        const unsigned allowed = processorsAllowed();
        const unsigned extra = allowed >= 3 ? 2U : allowed - 1;
        // Every creation refused: the calling thread does it all. Then the k-th refused alone.
        check("every thread refused", {program},
              {"PHI_INJECT_THREAD=1", "PHI_INJECT_THREAD_ONWARD=1"}, 0);
        for (unsigned k = 1; k <= extra; ++k) {
            check("thread " + std::to_string(k) + " refused onward", {program},
                  {"PHI_INJECT_THREAD=" + std::to_string(k), "PHI_INJECT_THREAD_ONWARD=1"}, k - 1);
        }
        // No threads beyond the processors the mask allows, or the work needs.
        check("one processor", {taskset, "-c", "0", program}, {}, 0);
        const ThreadReport all = check("every processor", {program}, {}, extra);
        // The line is formed on threads wherever it has two, the writer and a former.
        if (allowed >= 2 && all.started == 0) {
            tally.fault("every processor", "  the long scan started no thread\n");
        }
        // A pipe's reader takes the line far slower than one thread forms it: no thread for it.
        const ChildOutcome piped =
            runChild({program, longScan[0]}, {"PHI_INJECT_REPORT_FD=3"}, Output::streamed);
        const ThreadReport pipeThreads = threadReport(piped.report);
        if (!piped.exited || piped.status != 0 || piped.outputSize != expected.output.size() ||
            piped.outputHash != phi::testing_support::fnvHash(expected.output) ||
            pipeThreads.started != 0) {
            tally.fault("into a pipe", "  " + std::to_string(pipeThreads.started) +
                                           " threads started, " + std::to_string(piped.outputSize) +
                                           " bytes\n" + describe(piped));
        }
        tally.addRuns(1, 0);
        std::printf("  %-40s %u started\n", "into a pipe", pipeThreads.started);
    } catch (const std::exception& failure) {
        tally.fault("thread refusal", std::string("  ") + failure.what() + "\n");
    }
    return tally.finishPass("thread-refusal check");
}
