// Write-failure sweep: for every row, the k-th write to standard output misbehaves, for k = 1,
// 2, ... until a run ends without reaching k. A failing write (EIO, ENOSPC, EPIPE, EFBIG) must
// leave on standard output exactly the bytes the earlier writes carried, attempt no write after
// it, and end with the diagnostics of where it struck: inside main (a full buffer written while a
// text piece was put) the escaped ErrnoException and the final flush's line, otherwise the final
// flush's line alone; status 1. A write that takes only part of its bytes, is interrupted before
// taking any, or finds a non-blocking descriptor not ready (EAGAIN), must change nothing: the same
// output, nothing on standard error, status 0.
#include "hardening/end_to_end_cases.hpp"
#include "hardening/sweep_support.hpp"

#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace {

using namespace phi::hardening;

constexpr std::size_t bufferSize = 16384;

struct Injection {
    const char* kind;
    bool onward;
    int error; // 0 for the kinds that must change nothing
};

const Injection injections[] = {
    {"eio", false, EIO},      {"enospc", false, ENOSPC}, {"epipe", false, EPIPE},
    {"epipe", true, EPIPE},   {"efbig", false, EFBIG},   {"efbig", true, EFBIG},
    {"eagain", false, 0},     {"eintr", false, 0},       {"short-one", false, 0},
    {"short-half", false, 0}, {"short-half", true, 0},
};

struct WriteRow {
    EndToEndCase expected;
    bool terminal; // standard output claims to be a terminal: a write at every newline
};

std::vector<WriteRow> sweepRows() {
    const auto row = [](const std::string& tableName, bool terminal = false) {
        return WriteRow{capturedCase(tableName + (terminal ? "_on_terminal" : ""), tableName),
                        terminal};
    };
    const auto line = [](std::string name, std::uint64_t n) {
        EndToEndCase phiLineCase = capturedCase(name, "ten");
        phiLineCase.arguments = {std::to_string(n)};
        phiLineCase.output = phiLine(n);
        return WriteRow{std::move(phiLineCase), false};
    };
    return {
        row("phi_line_of_100000"),
        // 98304 bytes: the sixth full buffer is completed by the newline, which is not checked.
        line("line_of_six_buffers", 15629),
        // 16385 bytes: the first buffer is completed by the closing bracket, a checked piece.
        line("line_one_byte_over_a_buffer", 7250),
        row("ten"),
        row("letters"),
        row("three_ten"),
        row("six_four"),
        row("phi_line_of_100000", true),
        row("ten", true),
        row("both_invalid_reports_the_first", true),
    };
}

struct WriteCall {
    std::uint64_t number;
    std::uint64_t asked;
    bool failed;
    std::uint64_t taken; // or the error number when failed
};

std::vector<WriteCall> writeCalls(const std::string& report) {
    std::vector<WriteCall> calls;
    for (const auto& fields : reportLines(report)) {
        if (fields.size() == 5 && fields[0] == "write") {
            calls.push_back({std::stoull(fields[1]), std::stoull(fields[2]), fields[3] == "error",
                             std::stoull(fields[4])});
        }
    }
    return calls;
}

std::string describe(const ChildOutcome& run) {
    return (run.exited ? "  status " : "  signal ") + std::to_string(run.status) + "\n  stdout \"" +
           shown(run.standardOutput) + "\"\n  stderr \"" + shown(run.standardError) +
           "\"\n  report \"" + shown(run.report, 600) + "\"\n";
}

// What a failing k-th write must have left; empty when the run matches.
std::string failedWriteMismatch(const EndToEndCase& row, const Injection& injection,
                                std::uint64_t k, const ChildOutcome& run) {
    const std::vector<WriteCall> calls = writeCalls(run.report);
    std::string differences;
    std::uint64_t carried = 0;
    std::uint64_t failingSize = 0;
    for (const WriteCall& call : calls) {
        if (call.number < k) {
            if (call.failed || call.taken != call.asked) {
                differences += "  an earlier write did not take all its bytes\n";
            }
            carried += call.taken;
        } else if (call.number == k) {
            failingSize = call.asked;
        } else {
            differences += "  a write was attempted after the failed one\n";
        }
    }
    if (run.standardOutput != row.output.substr(0, carried)) {
        differences += "  stdout is not exactly the bytes of the successful writes\n";
    }
    // A full buffer that ends before the line does was written while a text piece was put.
    const bool insideMain = carried + failingSize < row.output.size();
    const std::string expectedError =
        insideMain ? escapedWriteFailure(injection.error) : flushFailure(injection.error);
    if (!errorMatches(expectedError, run.standardError)) {
        differences += "  stderr, expected \"" + shown(expectedError) + "\"\n";
    }
    if (!run.exited || run.status != 1) {
        differences += "  not status 1\n";
    }
    return differences;
}

void sweep(const std::string& program, const WriteRow& writeRow, const Injection& injection,
           SweepTally& tally) {
    const EndToEndCase& row = writeRow.expected;
    std::vector<std::string> arguments{program};
    arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
    const std::string mode = std::string(injection.kind) + (injection.onward ? " onward" : "");
    std::uint64_t runs = 0;
    std::uint64_t points = 0;
    for (std::uint64_t k = 1;; ++k) {
        std::vector<std::string> environment{
            "PHI_INJECT_REPORT_FD=3", "PHI_INJECT_WRITE=" + std::to_string(k),
            std::string("PHI_INJECT_WRITE_KIND=") + injection.kind};
        if (injection.onward) {
            environment.push_back("PHI_INJECT_WRITE_ONWARD=1");
        }
        if (writeRow.terminal) {
            environment.push_back("PHI_INJECT_TERMINAL=1");
        }
        const ChildOutcome run = runChild(arguments, environment, row.setup.standardOutput);
        ++runs;
        const std::string where = row.name + " (" + mode + ", write " + std::to_string(k) + ")";
        const std::vector<WriteCall> calls = writeCalls(run.report);
        bool reached = false;
        for (const WriteCall& call : calls) {
            reached = reached || call.number == k;
        }
        const ReportEnd end = reportEnd(run.report);
        if (!end.present || end.live != 0 || end.untracked) {
            tally.fault(where, "  no normal end, or blocks never released\n" + describe(run));
        }
        const std::string differences = !reached || injection.error == 0
                                            ? mismatch(row, run)
                                            : failedWriteMismatch(row, injection, k, run);
        if (!differences.empty()) {
            tally.fault(where, differences + describe(run));
        }
        if (!reached) {
            break;
        }
        ++points;
        if (k == 100000) {
            tally.fault(where, "  the run never stops writing\n");
            break;
        }
    }
    // Every write to standard output passes the injection: a row that prints something and
    // reaches no failure point had its writes go around it, and tested nothing.
    if (points == 0 && !expectedOutput(row).empty()) {
        tally.fault(row.name + " (" + mode + ")",
                    "  no write to standard output reached the injection\n");
    }
    tally.addRuns(runs, points);
    std::printf("  %-28s %-17s %4llu runs, %4llu failure points\n", row.name.c_str(), mode.c_str(),
                static_cast<unsigned long long>(runs), static_cast<unsigned long long>(points));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PHI_INJECTED\n", argv[0]);
        return 2;
    }
    const std::string program = argv[1];
    const std::vector<WriteRow> rows = sweepRows();
    constexpr std::size_t kinds = sizeof injections / sizeof injections[0];
    SweepTally tally;
    forEachInParallel(rows.size() * kinds, [&](std::size_t i) {
        const WriteRow& row = rows[i / kinds];
        try {
            sweep(program, row, injections[i % kinds], tally);
        } catch (const std::exception& failure) {
            tally.fault(row.expected.name, std::string("  ") + failure.what() + "\n");
        }
    });
    return tally.finish("write-failure sweep");
}
