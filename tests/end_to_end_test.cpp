// The built program run as users' shells run it, over the table of end-to-end cases
// (end_to_end_cases.tsv): exact argument bytes, exact output bytes, exact exit status.
#include "end_to_end_table.hpp"
#include "run_phi.hpp"

#include <gtest/gtest.h>

namespace phi::testing_support {

namespace {

class EndToEnd : public testing::TestWithParam<EndToEndCase> {};

TEST_P(EndToEnd, EndsAsTheTableSays) {
    const EndToEndCase& expected = GetParam();
#if defined(__SANITIZE_ADDRESS__) || defined(PHI_UNDER_MEMCHECK)
    // AddressSanitizer reserves terabytes of address space at start, and Valgrind needs more
    // than the limits give, so an address-space limit cannot be applied there.
    if (expected.setup.addressSpaceLimit) {
        GTEST_SKIP() << "an address-space limit cannot work under a memory checker";
    }
#endif
    const ChildOutcome outcome = runPhi(expected.arguments, expected.setup);
    EXPECT_EQ(mismatch(expected, outcome), "");
}

INSTANTIATE_TEST_SUITE_P(Table, EndToEnd, testing::ValuesIn(posixCases()),
                         [](const testing::TestParamInfo<EndToEndCase>& testCase) {
                             return testCase.param.name;
                         });

} // namespace
} // namespace phi::testing_support
