// Runs under real memory limits: a memory cgroup made for the test (where memory that is granted
// but cannot be kept would end in the kernel's OOM kill), a faked machine memory, and the
// start-up of the dynamically linked build under a sweep of address-space limits.
#include "child_process.hpp"
#include "memory_cgroup.hpp"
#include "run_phi.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace phi {
namespace {

using testing_support::ChildOutcome;
using testing_support::ChildSetup;
using testing_support::runChild;
using testing_support::runPhi;

constexpr unsigned long MiB = 1UL << 20;
const std::string outOfMemory = "OutOfMemoryError@(0)\n";

// The output of an unrestricted run: its size and hash, for outputs too long to hold twice.
struct Reference {
    std::uint64_t size;
    std::uint64_t hash;
};

Reference unrestricted(const std::vector<std::string>& arguments) {
    static std::map<std::vector<std::string>, Reference> known;
    if (const auto found = known.find(arguments); found != known.end()) {
        return found->second;
    }
    ChildSetup setup;
    setup.standardOutput = ChildSetup::Output::streamed;
    const ChildOutcome outcome = runPhi(arguments, setup);
    EXPECT_EQ(outcome.status, 0);
    return known[arguments] = Reference{outcome.outputSize, outcome.outputHash};
}

struct CgroupCase {
    const char* name;
    unsigned long limit;
    std::vector<std::string> arguments;
    bool fits; // the result; otherwise exactly the memory diagnostic
};

void PrintTo(const CgroupCase& c, std::ostream* os) {
    *os << c.name;
}

// 2147483647 needs a list of 256 MiB (a bit per candidate); 100000000 one of 12 MB; 999999 1000003
// a power of 2.4 MiB. The largest power: on a 64-bit target, that of the two numbers around the
// product of the primes up to 47, at least 2.05 GiB, beyond every limit here, so refused before it
// is formed. A 32-bit GMP forms no power of 2^31 bits, so there it is 67108858^67108858, of
// 210 MB: refused before it is formed in 64 MiB, run out of memory while it is formed in 256 MiB,
// formed in 2 GiB. A line of several threads takes 8 MiB more for its stretches, or stays on one
// thread where they do not fit.
constexpr bool longOf32Bits = sizeof(long) == 4;
const std::vector<std::string> largestPrime{"2147483647"};
const std::vector<std::string> hundredMillion{"100000000"};
const std::vector<std::string> fittingPower{"999999", "1000003"};
const std::vector<std::string> largestPower =
    longOf32Bits ? std::vector<std::string>{"67108858", "67108859"}
                 : std::vector<std::string>{"614889782588491409", "614889782588491410"};

class InAMemoryCgroup : public testing::TestWithParam<CgroupCase> {};

// A sanitizer's own memory would count against the cgroup, so these run in the plain build.
TEST_P(InAMemoryCgroup, EndsWithTheResultOrTheDiagnosticNeverBySignal) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory would count against the cgroup";
#endif
    const CgroupCase& c = GetParam();
    const MemoryCgroup cgroup(c.limit);
    if (cgroup.procsFile().empty()) {
        GTEST_SKIP() << "no memory cgroup can be made here (it needs root and a writable memory "
                        "controller): "
                     << cgroup.whyNot();
    }
    ChildSetup setup;
    setup.standardOutput = ChildSetup::Output::streamed;
    setup.cgroupProcsFile = cgroup.procsFile();
    const ChildOutcome outcome = runPhi(c.arguments, setup);
    ASSERT_TRUE(outcome.exited) << "ended by signal " << outcome.status;
    if (c.fits) {
        const Reference expected = unrestricted(c.arguments);
        EXPECT_EQ(outcome.standardError, "");
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.outputSize, expected.size);
        EXPECT_EQ(outcome.outputHash, expected.hash);
    } else {
        EXPECT_EQ(outcome.standardError, outOfMemory);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.outputSize, 0U);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Memory, InAMemoryCgroup,
    testing::Values(CgroupCase{"largest_prime_in_64_MiB", 64 * MiB, largestPrime, false},
                    CgroupCase{"hundred_million_in_16_MiB", 16 * MiB, hundredMillion, false},
                    CgroupCase{"hundred_million_in_64_MiB", 64 * MiB, hundredMillion, true},
                    CgroupCase{"fitting_power_in_64_MiB", 64 * MiB, fittingPower, true},
                    CgroupCase{"largest_power_in_64_MiB", 64 * MiB, largestPower, false},
                    CgroupCase{"largest_prime_in_256_MiB", 256 * MiB, largestPrime, false},
                    CgroupCase{"hundred_million_in_256_MiB", 256 * MiB, hundredMillion, true},
                    CgroupCase{"fitting_power_in_256_MiB", 256 * MiB, fittingPower, true},
                    CgroupCase{"largest_power_in_256_MiB", 256 * MiB, largestPower, false},
                    CgroupCase{"largest_prime_in_200_MiB", 200 * MiB, largestPrime, false},
                    CgroupCase{"hundred_million_in_2_GiB", 2048 * MiB, hundredMillion, true},
                    CgroupCase{"fitting_power_in_2_GiB", 2048 * MiB, fittingPower, true},
                    CgroupCase{"largest_power_in_2_GiB", 2048 * MiB, largestPower, longOf32Bits}),
    [](const testing::TestParamInfo<CgroupCase>& testCase) { return testCase.param.name; });

// With a machine that seems to have 1.5 GiB (128 MiB on a 32-bit target) the largest power is
// refused, with 128 MiB the list of 256 MiB is. No real limit holds these runs back.
TEST(Memory, AFakedSmallerMachineIsRefusedLikeARealOne) {
    const std::vector<std::pair<unsigned long, std::vector<std::string>>> runs{
        {128 * MiB, largestPrime}, {(longOf32Bits ? 128 : 1536) * MiB, largestPower}};
    for (const auto& [bytes, arguments] : runs) {
        ChildSetup setup;
        setup.environment =
            std::vector<std::string>{"PHI_TEST_RAM_AND_SWAP=" + std::to_string(bytes)};
        std::vector<std::string> argv{"phi"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const ChildOutcome outcome = runChild(PHI_FAKED_MEMORY_BINARY, argv, setup);
        ASSERT_TRUE(outcome.exited) << "ended by signal " << outcome.status;
        EXPECT_EQ(outcome.standardError, outOfMemory);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.standardOutput, "");
    }
}

// Between the address-space limit at which the dynamic loader cannot map the libraries and the
// one at which the run succeeds, every run ends with the loader's own refusal, the memory
// diagnostic or the result: never by a signal.
TEST(Memory, TheDynamicBuildStartsUnderEveryAddressSpaceLimitWithoutASignal) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "an address-space limit cannot work under a sanitizer";
#elif defined(PHI_NO_DYNAMIC_BUILD)
    GTEST_SKIP() << "this cross build has no dynamically linked phi: no loader to start";
#endif
    const std::vector<std::string> arguments{"phi", "100000"};
    const ChildOutcome whole = runChild(PHI_DYNAMIC_BINARY, arguments);
    ASSERT_EQ(whole.status, 0);
    std::map<std::string, int> endings;
    bool succeeded = false;
    for (unsigned long limit = 1 * MiB; limit <= 64 * MiB && !succeeded; limit += 8192) {
        ChildSetup setup;
        setup.addressSpaceLimit = limit;
        const ChildOutcome outcome = runChild(PHI_DYNAMIC_BINARY, arguments, setup);
        ASSERT_TRUE(outcome.exited) << "limit " << limit << ": ended by signal " << outcome.status
                                    << ", stderr \"" << outcome.standardError << "\"";
        if (outcome.status == 127) {
            ++endings["the loader's refusal"];
            continue;
        }
        if (outcome.status == 1) {
            ++endings["the memory diagnostic"];
            EXPECT_EQ(outcome.standardError, outOfMemory) << "limit " << limit;
            EXPECT_EQ(outcome.standardOutput, "") << "limit " << limit;
            continue;
        }
        EXPECT_EQ(outcome.status, 0) << "limit " << limit;
        EXPECT_EQ(outcome.standardError, "") << "limit " << limit;
        EXPECT_TRUE(outcome.standardOutput == whole.standardOutput) << "limit " << limit;
        succeeded = true;
    }
    EXPECT_TRUE(succeeded);
    EXPECT_GT(endings["the memory diagnostic"], 0) << "the sweep never met the start-up band";
}

// The power on threads: 9999991^10000018 (240 Mbit). Its last squarings, multiplied on every
// processor, need some 120 MB in all; in 96 MiB the power passes the size check and then one of
// its blocks, on whichever thread, is refused.
const std::vector<std::string> threadedPower{"9999991", "10000019"};

INSTANTIATE_TEST_SUITE_P(
    PowerOnThreads, InAMemoryCgroup,
    testing::Values(CgroupCase{"threaded_power_in_96_MiB", 96 * MiB, threadedPower, false},
                    CgroupCase{"threaded_power_in_256_MiB", 256 * MiB, threadedPower, true}),
    [](const testing::TestParamInfo<CgroupCase>& testCase) { return testCase.param.name; });

} // namespace
} // namespace phi
