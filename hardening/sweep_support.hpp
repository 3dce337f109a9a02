// What the sweep drivers share: running table rows in parallel, reading the injection report,
// and tallying runs, failure points and faults.
#pragma once

#include "child_process.hpp"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace phi::hardening {

/// One line of the injection report, split at blanks.
std::vector<std::vector<std::string>> reportLines(const std::string& report);

/// The "end" line's figures, when the child reached a normal process end.
struct ReportEnd {
    bool present = false;
    std::uint64_t allocations = 0;
    std::uint64_t live = 0;
    bool untracked = false;
};
ReportEnd reportEnd(const std::string& report);

/// What a whole sweep found.
class SweepTally {
public:
    /// Runs made, failure points they reached, and how many of those ended the process at once
    /// (no normal process end).
    void addRuns(std::uint64_t runs, std::uint64_t points, std::uint64_t immediateEnds = 0) {
        runs_ += runs;
        points_ += points;
        immediateEnds_ += immediateEnds;
    }
    /// Records a fault and prints it at once.
    void fault(const std::string& where, const std::string& what);
    std::uint64_t faults() const { return faults_; }
    /// Prints the closing figures; returns the process status for the driver.
    int finish(const char* sweep) const;
    /// The same for a pass that has runs but no failure points.
    int finishPass(const char* pass) const;

private:
    std::atomic<std::uint64_t> runs_{0};
    std::atomic<std::uint64_t> points_{0};
    std::atomic<std::uint64_t> immediateEnds_{0};
    std::atomic<std::uint64_t> faults_{0};
    std::mutex printing_;
};

/// Calls work(i) for every i below count, on a few threads.
void forEachInParallel(std::size_t count, const std::function<void(std::size_t)>& work);

} // namespace phi::hardening
