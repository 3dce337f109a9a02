// The power on threads under memory pressure in cgroups: just below and above what it needs,
// beside another process that holds memory first (in the same group, or in a sibling under a
// common limit), beside one that takes its memory while the power grows, with the group's OOM
// killer off, in a group nested past PATH_MAX (and past the part of its path the kernel shows),
// and with a single file descriptor free. Memory the process keeps beyond what its budget
// counts, or limits read too seldom or not at all, end such runs by the kernel's OOM kill or
// stall them; here each must end with the result or exactly the memory diagnostic, and no
// process may be killed.
#include "child_process.hpp"
#include "held_memory.hpp"
#include "memory_cgroup.hpp"
#include "run_phi.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace phi {
namespace {

using testing_support::ChildOutcome;
using testing_support::ChildSetup;
using testing_support::runPhi;

constexpr unsigned long MiB = 1UL << 20;
const std::string outOfMemory = "OutOfMemoryError@(0)\n";

// 20000003^20000022, some 61 MB, takes some 216 MiB of blocks at its peak; 65537^100000006,
// some 212 MB, some 672 MiB. Both pairs are coprime and below 2^31: the result is Euler's 1.
const std::vector<std::string> smallerPower{"20000003", "20000023"};
const std::vector<std::string> power{"65537", "100000007"};

enum class Ending { result, diagnostic, either };

enum class Other {
    none,
    heldFirst,         // in the same group, its memory taken before phi starts
    heldInSibling,     // in a sibling group, phi in a child group, under a common limit
    takenWhileGrowing, // in the same group, its memory taken once the group passes 300 MiB
};

struct PressureCase {
    const char* name;
    unsigned long limit;
    std::vector<std::string> arguments;
    unsigned processors; // 0: all the test may use
    Ending ending;
    Other other = Other::none;
    unsigned long otherBytes = 0;
    bool oomKillerOff = false;
    std::size_t nestedPast = 0; // in a group nested until its path is longer than this
    // RLIMIT_NOFILE; none: the test's own
    std::optional<unsigned long> openFileLimit = std::nullopt;
};

void PrintTo(const PressureCase& c, std::ostream* os) {
    *os << c.name;
}

// Starts the other process once the group's usage first passes `threshold`, polled while phi
// runs; none when phi ends first.
class TakerWhileGrowing {
public:
    TakerWhileGrowing(const MemoryCgroup& cgroup, unsigned long bytes, unsigned long threshold)
        : poller_([this, &cgroup, bytes, threshold] {
              while (!phiEnded_.load()) {
                  if (cgroup.usage() > threshold) {
                      other_ = std::make_unique<HeldMemory>(cgroup.procsFile(), bytes);
                      return;
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          }) {}
    ~TakerWhileGrowing() { phiHasEnded(); }
    TakerWhileGrowing(const TakerWhileGrowing&) = delete;
    TakerWhileGrowing& operator=(const TakerWhileGrowing&) = delete;

    /// The other process, once phi has ended: null when phi ended before the threshold.
    HeldMemory* phiHasEnded() {
        phiEnded_.store(true);
        if (poller_.joinable()) {
            poller_.join();
        }
        return other_.get();
    }

private:
    std::atomic<bool> phiEnded_{false};
    std::unique_ptr<HeldMemory> other_;
    std::thread poller_;
};

// Turns the OOM killer back on should phi stall at the limit for longer than any run here takes,
// so that a hang ends (by the kill, which the test then reports) instead of holding CI.
class HangBreaker {
public:
    explicit HangBreaker(const MemoryCgroup& cgroup)
        : watcher_([this, &cgroup] {
              const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
              while (!ended_.load() && std::chrono::steady_clock::now() < deadline) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
              if (!ended_.load()) {
                  cgroup.setOomKiller(true);
              }
          }) {}
    ~HangBreaker() {
        ended_.store(true);
        watcher_.join();
    }
    HangBreaker(const HangBreaker&) = delete;
    HangBreaker& operator=(const HangBreaker&) = delete;

private:
    std::atomic<bool> ended_{false};
    std::thread watcher_;
};

class UnderMemoryPressure : public testing::TestWithParam<PressureCase> {};

// A sanitizer's own memory would count against the cgroup, so these run in the plain build.
TEST_P(UnderMemoryPressure, EndsWithTheResultOrTheDiagnosticAndNoProcessIsKilled) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory would count against the cgroup";
#endif
    const PressureCase& c = GetParam();
    // Nested deep, the limit is the deepest group's alone: the outer one binds nothing.
    const MemoryCgroup cgroup(c.nestedPast != 0 ? 2048 * MiB : c.limit);
    if (cgroup.procsFile().empty()) {
        GTEST_SKIP() << "no memory cgroup can be made here (it needs root and a writable memory "
                        "controller): "
                     << cgroup.whyNot();
    }
    ChildSetup setup;
    setup.processors = c.processors;
    setup.cgroupProcsFile = cgroup.procsFile();
    setup.openFileLimit = c.openFileLimit;

    std::unique_ptr<MemoryCgroup> sibling;
    std::unique_ptr<MemoryCgroup> own;
    std::unique_ptr<HeldMemory> heldFirst;
    if (c.other == Other::heldFirst) {
        heldFirst = std::make_unique<HeldMemory>(cgroup.procsFile(), c.otherBytes);
    } else if (c.other == Other::heldInSibling) {
        sibling = std::make_unique<MemoryCgroup>(cgroup, "other");
        own = std::make_unique<MemoryCgroup>(cgroup, "phi");
        ASSERT_FALSE(sibling->procsFile().empty() || own->procsFile().empty())
            << sibling->whyNot() << own->whyNot();
        heldFirst = std::make_unique<HeldMemory>(sibling->procsFile(), c.otherBytes);
        setup.cgroupProcsFile = own->procsFile();
    }
    if (heldFirst) {
        ASSERT_TRUE(heldFirst->holding()) << "the other process could not take its memory";
    }
    std::unique_ptr<DeeplyNestedCgroup> nested;
    if (c.nestedPast != 0) {
        nested = std::make_unique<DeeplyNestedCgroup>(cgroup, c.nestedPast, c.limit);
        if (nested->procsDescriptor() < 0) {
            GTEST_SKIP() << "no cgroup v1 group nested that deep can be made below "
                         << cgroup.folder();
        }
        setup.cgroupProcsFile.clear();
        setup.cgroupProcsDescriptor = nested->procsDescriptor();
    }
    std::unique_ptr<HangBreaker> hangBreaker;
    if (c.oomKillerOff) {
        if (!cgroup.setOomKiller(false)) {
            GTEST_SKIP() << "the OOM killer of " << cgroup.folder() << " cannot be turned off";
        }
        hangBreaker = std::make_unique<HangBreaker>(cgroup);
    }
    std::unique_ptr<TakerWhileGrowing> taker;
    if (c.other == Other::takenWhileGrowing) {
        taker = std::make_unique<TakerWhileGrowing>(cgroup, c.otherBytes, 300 * MiB);
    }

    const ChildOutcome outcome = runPhi(c.arguments, setup);
    hangBreaker.reset();
    HeldMemory* other = taker ? taker->phiHasEnded() : heldFirst.get();
    if (taker) {
        ASSERT_NE(other, nullptr) << "phi ended before the group passed 300 MiB";
        EXPECT_TRUE(other->holding()) << "the other process could not take its memory";
    }
    if (other != nullptr) {
        EXPECT_TRUE(other->stillAlive()) << "the other process was ended while phi ran";
        EXPECT_TRUE(other->release()) << "the other process lost its memory";
    }
    EXPECT_EQ(cgroup.oomKills(), 0U) << "the kernel's OOM killer ended a process in the group";
    ASSERT_TRUE(outcome.exited) << "ended by signal " << outcome.status;
    const bool result = outcome.status == 0;
    if (c.ending != Ending::either) {
        EXPECT_EQ(result, c.ending == Ending::result)
            << "status " << outcome.status << ", stderr \"" << outcome.standardError << "\"";
    }
    if (result) {
        EXPECT_EQ(outcome.standardOutput, "1\n");
        EXPECT_EQ(outcome.standardError, "");
    } else {
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.standardError, outOfMemory);
        EXPECT_EQ(outcome.standardOutput, "");
    }
}

// Around the smaller power's need, on every processor and on two (where its squarings are still
// on threads): the kernel charges the process what its blocks take, so below the need the budget
// refuses and above it the power is formed, and between them either, never the kernel's kill.
INSTANTIATE_TEST_SUITE_P(
    PowerOnThreads, UnderMemoryPressure,
    testing::Values(
        PressureCase{"smaller_power_in_228_MiB", 228 * MiB, smallerPower, 0, Ending::either},
        PressureCase{"smaller_power_in_232_MiB", 232 * MiB, smallerPower, 0, Ending::either},
        PressureCase{"smaller_power_in_236_MiB", 236 * MiB, smallerPower, 0, Ending::either},
        PressureCase{"smaller_power_in_240_MiB", 240 * MiB, smallerPower, 0, Ending::either},
        PressureCase{"smaller_power_in_244_MiB", 244 * MiB, smallerPower, 0, Ending::result},
        PressureCase{"smaller_power_on_2_in_228_MiB", 228 * MiB, smallerPower, 2, Ending::either},
        PressureCase{"smaller_power_on_2_in_232_MiB", 232 * MiB, smallerPower, 2, Ending::either},
        PressureCase{"smaller_power_on_2_in_236_MiB", 236 * MiB, smallerPower, 2, Ending::either},
        PressureCase{"smaller_power_on_2_in_240_MiB", 240 * MiB, smallerPower, 2, Ending::either},
        PressureCase{"smaller_power_on_2_in_244_MiB", 244 * MiB, smallerPower, 2, Ending::result},
        PressureCase{"power_in_360_MiB", 360 * MiB, power, 0, Ending::diagnostic},
        PressureCase{"power_in_700_MiB", 700 * MiB, power, 0, Ending::result},
        PressureCase{"power_beside_521_MiB_held_first_in_896_MiB", 896 * MiB, power, 0,
                     Ending::diagnostic, Other::heldFirst, 521 * MiB},
        PressureCase{"power_beside_400_MiB_in_a_sibling_under_768_MiB", 768 * MiB, power, 0,
                     Ending::diagnostic, Other::heldInSibling, 400 * MiB},
        PressureCase{"power_on_1_while_another_takes_450_MiB_in_1_GiB", 1024 * MiB, power, 1,
                     Ending::diagnostic, Other::takenWhileGrowing, 450 * MiB},
        PressureCase{"smaller_power_with_the_oom_killer_off_in_232_MiB", 232 * MiB, smallerPower, 0,
                     Ending::either, Other::none, 0, true},
        // Its path is too long to open whole; and longer than /proc/self/cgroup shows.
        PressureCase{"smaller_power_in_128_MiB_nested_past_path_max", 128 * MiB, smallerPower, 0,
                     Ending::diagnostic, Other::none, 0, false, 4096},
        PressureCase{"smaller_power_in_128_MiB_nested_past_what_the_kernel_shows", 128 * MiB,
                     smallerPower, 0, Ending::diagnostic, Other::none, 0, false, 6000},
        // When the limits are first read, 0 to 2 and the child's report (3) are open: below 5,
        // one descriptor is free to read them with.
        PressureCase{"power_in_256_MiB_with_one_descriptor_free", 256 * MiB, power, 0,
                     Ending::diagnostic, Other::none, 0, false, 0, 5}),
    [](const testing::TestParamInfo<PressureCase>& testCase) { return testCase.param.name; });

} // namespace
} // namespace phi
