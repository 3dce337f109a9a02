// The built program run as users' shells run it, over the table of end-to-end cases
// (end_to_end_cases.tsv): exact argument bytes, exact output bytes, exact exit status.
#include "end_to_end_table.hpp"
#include "phi_line_model.hpp"
#include "run_phi.hpp"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace phi::testing_support {

namespace {

class EndToEnd : public testing::TestWithParam<EndToEndCase> {};

TEST_P(EndToEnd, EndsAsTheTableSays) {
    const EndToEndCase& expected = GetParam();
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) ||                               \
    defined(PHI_BINARY_UNDER_A_TOOL)
    // AddressSanitizer and ThreadSanitizer reserve terabytes of address space at start, and
    // Valgrind needs more than the limits give, so an address-space limit cannot be applied there.
    if (expected.setup.addressSpaceLimit) {
        GTEST_SKIP() << "an address-space limit cannot work under a sanitizer or a memory checker";
    }
#endif
    if (expected.setup.addressSpaceLimit && !addressSpaceLimitsWork) {
        GTEST_SKIP() << "the emulator cannot limit this target's address space";
    }
    const ChildOutcome outcome = runPhi(expected.arguments, expected.setup);
    EXPECT_EQ(mismatch(expected, outcome), "");
}

// The smallest stack the manual page promises: 96 KiB beyond what the arguments and the
// environment take at its top (here an empty environment), for every case that needs no other
// setup. On one processor, where every squaring of the power is GMP's on the main thread: GMP
// 6.3 takes up to some 60 KiB of it there (6.2 some 44), and the kernel's random placement of
// the stack's top moves what is left by a few kilobytes from run to run. Sanitizers and Valgrind
// need far more for themselves.
TEST_P(EndToEnd, EndsAsTheTableSaysOnTheSmallestStackTheManualPromises) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) ||                               \
    defined(PHI_BINARY_UNDER_A_TOOL)
    GTEST_SKIP() << "the checking tool needs a larger stack of its own";
#endif
    const EndToEndCase& expected = GetParam();
    if (expected.setup.standardOutput != ChildSetup::Output::captured ||
        expected.setup.addressSpaceLimit || expected.setup.standardErrorClosed) {
        GTEST_SKIP() << "a case with a setup of its own";
    }
    ChildSetup setup = expected.setup;
    setup.environment = std::vector<std::string>{};
    setup.processors = 1;
    unsigned long limit = 96 * 1024 + sizeof PHI_BINARY + 2 * sizeof(char*);
    for (const std::string& argument : expected.arguments) {
        limit += argument.size() + 1 + sizeof(char*);
    }
    setup.stackLimit = limit;
    EXPECT_EQ(mismatch(expected, runPhi(expected.arguments, setup)), "");
}

INSTANTIATE_TEST_SUITE_P(Table, EndToEnd, testing::ValuesIn(posixCases()),
                         [](const testing::TestParamInfo<EndToEndCase>& testCase) {
                             return testCase.param.name;
                         });

// Scans long enough to run on several threads: the same line, and the residue counts the same.
// Their lines (up to 25 MB) stay out of the table, which every test process reads whole.
TEST(LongRuns, ScansOnThreadsWriteTheLineOfOne) {
    for (const std::uint64_t n : {4194304ULL, 9699690ULL, 3000017ULL}) {
        const ChildOutcome outcome = runPhi({std::to_string(n)});
        ASSERT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_TRUE(outcome.standardOutput == phiLine(n)) << "n = " << n;
    }
    const ChildOutcome residue = runPhi({"4194304", "3"}); // 3^(2^21) mod 2^22, Euler's 1
    EXPECT_EQ(residue.standardOutput, "1\n");
    EXPECT_EQ(residue.status, 0);
}

} // namespace
} // namespace phi::testing_support
