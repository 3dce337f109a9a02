// Runs where others hold memory: phi in a memory cgroup where another process, started first,
// already holds some of the limit, and phi on a machine whose available memory is faked low or
// cannot be read.
#include "child_process.hpp"
#include "held_memory.hpp"
#include "memory_cgroup.hpp"
#include "run_phi.hpp"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

namespace phi {
namespace {

using testing_support::ChildOutcome;
using testing_support::ChildSetup;
using testing_support::runChild;
using testing_support::runPhi;

constexpr unsigned long MiB = 1UL << 20;
const std::string outOfMemory = "OutOfMemoryError@(0)\n";

struct BesideCase {
    const char* name;
    unsigned long limit;
    unsigned long held; // by the process started first
    std::vector<std::string> arguments;
    bool fits; // beside what is held: the result; otherwise exactly the memory diagnostic
};

void PrintTo(const BesideCase& c, std::ostream* os) {
    *os << c.name;
}

// Powers whose need fits each limit alone: 65537^100000006 is some 212 MB and peaks near 680 MB
// while it is formed; 20000003^20000022 is some 61 MB and peaks near 200 MB. Beside the larger
// holders they cannot be formed; beside the smaller ones they can, with room to spare. The
// largest holder leaves less than the second power itself. Each pair is of coprime numbers
// below 2^31, so its result is Euler's 1.
const std::vector<std::string> power{"65537", "100000007"};
const std::vector<std::string> smallerPower{"20000003", "20000023"};
// The list of 2147483647 takes 256 MiB, a bit per candidate, and its line of 25 GB 8 MiB more
// where it is formed on several threads. The line goes to /dev/null: its bytes are the cap tests'
// business, the ending here is.
const std::vector<std::string> largestPrime{"2147483647"};

class BesideOthers : public testing::TestWithParam<BesideCase> {};

// A sanitizer's own memory would count against the cgroup, so these run in the plain build.
TEST_P(BesideOthers, EndsWithTheResultOrTheDiagnosticAndLeavesTheOtherAlive) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory would count against the cgroup";
#endif
    const BesideCase& c = GetParam();
    const MemoryCgroup cgroup(c.limit);
    if (cgroup.procsFile().empty()) {
        GTEST_SKIP() << "no memory cgroup can be made here (it needs root and a writable memory "
                        "controller): "
                     << cgroup.whyNot();
    }
    HeldMemory other(cgroup.procsFile(), c.held);
    ASSERT_TRUE(other.holding()) << "the other process could not take its memory";
    const bool line = c.arguments.size() == 1;
    ChildSetup setup;
    setup.cgroupProcsFile = cgroup.procsFile();
    if (line && c.fits) {
        setup.standardOutput = ChildSetup::Output::discarded;
    }
    const ChildOutcome outcome = runPhi(c.arguments, setup);
    EXPECT_TRUE(other.stillAlive()) << "the other process was ended while phi ran";
    EXPECT_TRUE(other.release()) << "the other process lost its memory";
    ASSERT_TRUE(outcome.exited) << "ended by signal " << outcome.status;
    if (c.fits) {
        EXPECT_EQ(outcome.standardError, "");
        EXPECT_EQ(outcome.status, 0);
        if (!line) {
            EXPECT_EQ(outcome.standardOutput, "1\n");
        }
    } else {
        EXPECT_EQ(outcome.standardError, outOfMemory);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.standardOutput, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Memory, BesideOthers,
    testing::Values(BesideCase{"power_beside_512_MiB_in_1_GiB", 1024 * MiB, 512 * MiB, power,
                               false},
                    BesideCase{"power_beside_128_MiB_in_1_GiB", 1024 * MiB, 128 * MiB, power, true},
                    BesideCase{"smaller_power_beside_352_MiB_in_384_MiB", 384 * MiB, 352 * MiB,
                               smallerPower, false},
                    BesideCase{"smaller_power_beside_256_MiB_in_384_MiB", 384 * MiB, 256 * MiB,
                               smallerPower, false},
                    BesideCase{"smaller_power_beside_64_MiB_in_384_MiB", 384 * MiB, 64 * MiB,
                               smallerPower, true},
                    BesideCase{"largest_prime_beside_320_MiB_in_512_MiB", 512 * MiB, 320 * MiB,
                               largestPrime, false},
                    BesideCase{"largest_prime_beside_64_MiB_in_512_MiB", 512 * MiB, 64 * MiB,
                               largestPrime, true}),
    [](const testing::TestParamInfo<BesideCase>& testCase) { return testCase.param.name; });

// A file in the form of /proc/meminfo, saying the machine has `available` bytes to give and no
// swap, removed again when the test ends.
class FakedMachineMemory {
public:
    explicit FakedMachineMemory(unsigned long available)
        : path_(std::filesystem::path(testing::TempDir()) /
                ("phi_meminfo_" + std::to_string(::getpid()))) {
        std::ofstream(path_) << "MemTotal:       25165824 kB\n"
                             << "MemFree:        " << available / 1024 << " kB\n"
                             << "MemAvailable:   " << available / 1024 << " kB\n"
                             << "SwapTotal:             0 kB\n"
                             << "SwapFree:              0 kB\n";
    }
    ~FakedMachineMemory() { std::filesystem::remove(path_); }
    FakedMachineMemory(const FakedMachineMemory&) = delete;
    FakedMachineMemory& operator=(const FakedMachineMemory&) = delete;

    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// phi with the machine's memory file replaced (and its memory plus swap, where given).
ChildOutcome runOnFakedMachine(const std::string& memoryFile,
                               const std::vector<std::string>& arguments,
                               unsigned long ramAndSwap = 0) {
    ChildSetup setup;
    setup.environment = std::vector<std::string>{"PHI_TEST_MEMINFO=" + memoryFile};
    if (ramAndSwap != 0) {
        setup.environment->push_back("PHI_TEST_RAM_AND_SWAP=" + std::to_string(ramAndSwap));
    }
    std::vector<std::string> argv{"phi"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runChild(PHI_FAKED_MEMORY_BINARY, argv, setup);
}

void expectTheDiagnostic(const ChildOutcome& outcome) {
    ASSERT_TRUE(outcome.exited) << "ended by signal " << outcome.status;
    EXPECT_EQ(outcome.standardError, outOfMemory);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.standardOutput, "");
}

// The whole machine's memory would hold either run; what is available would not. Nothing real
// holds them back, so only the budget can end them.
TEST(Memory, LittleAvailableMemoryRefusesTheListAndThePower) {
    const FakedMachineMemory machine(128 * MiB);
    expectTheDiagnostic(runOnFakedMachine(machine.path(), {"2147483647"}));
    expectTheDiagnostic(runOnFakedMachine(machine.path(), smallerPower));
}

// Without the file, the machine's memory plus swap bounds the budget as before: a run that fits
// in it succeeds even where the faked available memory refuses it, and a run that does not fit
// in a faked small machine is still refused.
TEST(Memory, WithoutTheMachinesMemoryFileTheBudgetIsItsMemoryPlusSwap) {
    const std::string unreadable = "/nonexistent/phi_meminfo";
    const ChildOutcome fits = runOnFakedMachine(unreadable, smallerPower);
    ASSERT_TRUE(fits.exited) << "ended by signal " << fits.status;
    EXPECT_EQ(fits.standardError, "");
    EXPECT_EQ(fits.status, 0);
    EXPECT_EQ(fits.standardOutput, "1\n");
    expectTheDiagnostic(runOnFakedMachine(unreadable, {"2147483647"}, 128 * MiB));
}

} // namespace
} // namespace phi
