// The built program run as users' shells run it: exact argument bytes, exact output bytes, exact
// exit status.
#include "child_process.hpp"

#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace phi {
namespace {

using testing_support::ChildOutcome;
using testing_support::ChildSetup;
using testing_support::runPhi;

const std::string conversionTail = " when converting from type string to type ulong\n";

struct RunCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string output;
};

void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.name;
}

class Runs : public testing::TestWithParam<RunCase> {};

TEST_P(Runs, WriteExactlyTheirLineAndExitZero) {
    const ChildOutcome outcome = runPhi(GetParam().arguments);
    ASSERT_TRUE(outcome.exited) << "ended by signal " << outcome.status;
    EXPECT_EQ(outcome.standardOutput, GetParam().output);
    EXPECT_EQ(outcome.standardError, "");
    EXPECT_EQ(outcome.status, 0);
}

// The smallest stack the manual page promises: 40 KiB beyond what the arguments and the
// environment take at its top (here an empty environment). Sanitizers and Valgrind need far more
// for themselves.
TEST_P(Runs, PassOnTheSmallestStackTheManualPromises) {
#if defined(__SANITIZE_ADDRESS__) || defined(PHI_BINARY_UNDER_A_TOOL)
    GTEST_SKIP() << "the checking tool needs a larger stack of its own";
#endif
    ChildSetup setup;
    setup.environment = std::vector<std::string>{};
    unsigned long limit = 40 * 1024 + sizeof PHI_BINARY + 2 * sizeof(char*);
    for (const std::string& argument : GetParam().arguments) {
        limit += argument.size() + 1 + sizeof(char*);
    }
    setup.stackLimit = limit;
    const ChildOutcome outcome = runPhi(GetParam().arguments, setup);
    ASSERT_TRUE(outcome.exited) << "ended by signal " << outcome.status;
    EXPECT_EQ(outcome.standardOutput, GetParam().output);
    EXPECT_EQ(outcome.standardError, "");
    EXPECT_EQ(outcome.status, 0);
}

std::string caseName(const testing::TestParamInfo<RunCase>& testCase) {
    return testCase.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    ArgumentCount, Runs,
    testing::Values(
        RunCase{"no_arguments", {}, ""}, RunCase{"three_arguments", {"1", "2", "3"}, ""},
        RunCase{"four_arguments_are_not_even_converted", {"a", "b", "c", "d"}, ""},
        RunCase{
            "empty_argument_counts_as_an_entry", {""}, "Unexpected end of input" + conversionTail},
        RunCase{
            "empty_arguments_make_a_pair", {"", ""}, "Unexpected end of input" + conversionTail}),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    PhiLine, Runs,
    testing::Values(RunCase{"zero", {"0"}, "phi: 0   []\n"},
                    RunCase{"one", {"1"}, "phi: 1   [1]\n"},
                    RunCase{"two", {"2"}, "phi: 1   [1]\n"},
                    RunCase{"seven", {"7"}, "phi: 6   [1, 2, 3, 4, 5, 6]\n"},
                    RunCase{"ten", {"10"}, "phi: 4   [1, 3, 7, 9]\n"},
                    RunCase{"twelve", {"12"}, "phi: 4   [1, 5, 7, 11]\n"},
                    RunCase{"leading_zeros",
                            {"0036"},
                            "phi: 12   [1, 5, 7, 11, 13, 17, 19, 23, 25, 29, 31, 35]\n"}),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    ConversionMessages, Runs,
    testing::Values(
        RunCase{"letters", {"12abc"}, "Unexpected 'a'" + conversionTail},
        RunCase{"sign", {"+5"}, "Unexpected '+'" + conversionTail},
        RunCase{"space", {"5 "}, "Unexpected ' '" + conversionTail},
        RunCase{"apostrophe", {"'"}, "Unexpected '''" + conversionTail},
        RunCase{"fullwidth_digit_named_whole",
                {"\xEF\xBC\x95"},
                "Unexpected '\xEF\xBC\x95'" + conversionTail},
        RunCase{"overflow", {"18446744073709551616"}, "Overflow in integral conversion\n"},
        RunCase{"lone_ff", {"\xFF"}, "Attempted to decode past the end of a string (at index 0)\n"},
        RunCase{"ff_then_letter",
                {"\xFF"
                 "a"},
                "Invalid UTF-8 sequence (at index 0)\n"},
        RunCase{"continuation_after_digits", {"12\x80"}, "Invalid UTF-8 sequence (at index 2)\n"},
        RunCase{"truncated_after_digits",
                {"12\xE2\x82"},
                "Attempted to decode past the end of a string (at index 2)\n"}),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    EulerResidue, Runs,
    testing::Values(
        RunCase{"three_ten", {"3", "10"}, "1\n"}, RunCase{"ten_three", {"10", "3"}, "1\n"},
        RunCase{"twelve_thirty_five", {"12", "35"}, "1\n"}, RunCase{"one_two", {"1", "2"}, "1\n"},
        RunCase{"two_one", {"2", "1"}, "1\n"}, RunCase{"one_one", {"1", "1"}, "0\n"},
        RunCase{"zero_one", {"0", "1"}, "0\n"}, RunCase{"one_zero", {"1", "0"}, "0\n"},
        RunCase{"four_six", {"4", "6"}, "4 and 6 are not coprime\n"},
        RunCase{"six_four", {"6", "4"}, "4 and 6 are not coprime\n"},
        RunCase{"seven_seven", {"7", "7"}, "7 and 7 are not coprime\n"},
        RunCase{"zero_five", {"0", "5"}, "0 and 5 are not coprime\n"},
        RunCase{"five_zero", {"5", "0"}, "0 and 5 are not coprime\n"},
        RunCase{"zero_zero", {"0", "0"}, "0 and 0 are not coprime\n"},
        RunCase{"largest_twice",
                {"18446744073709551615", "18446744073709551615"},
                "18446744073709551615 and 18446744073709551615 are not coprime\n"},
        RunCase{"message_shows_values_not_texts", {"06", "4"}, "4 and 6 are not coprime\n"},
        RunCase{"near_a_million", {"999999", "1000003"}, "1\n"},
        RunCase{
            "both_invalid_reports_the_first", {"x1", "\xFF"}, "Unexpected 'x'" + conversionTail},
        RunCase{
            "second_invalid_reports_the_second", {"4", "6z"}, "Unexpected 'z'" + conversionTail},
        RunCase{"second_invalid_utf8", {"0", "0\x80"}, "Invalid UTF-8 sequence (at index 1)\n"}),
    caseName);

// The phi line written independently of the program, for lines longer than the stream's buffer.
std::string expectedPhiLine(std::uint64_t n) {
    std::string list;
    std::size_t count = 0;
    for (std::uint64_t k = 1; k <= n; ++k) {
        if (std::gcd(k, n) == 1) {
            list += (count++ == 0 ? "" : ", ") + std::to_string(k);
        }
    }
    return "phi: " + std::to_string(count) + "   [" + list + "]\n";
}

TEST(LongRuns, LinesLongerThanTheBufferArriveWhole) {
    for (const std::uint64_t n : {100000ULL, 65536ULL, 1000003ULL}) {
        const ChildOutcome outcome = runPhi({std::to_string(n)});
        ASSERT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_TRUE(outcome.standardOutput == expectedPhiLine(n)) << "n = " << n;
    }
}

// Scans long enough to run on several threads: the same line, and the residue counts the same.
TEST(LongRuns, ScansOnThreadsWriteTheLineOfOne) {
    for (const std::uint64_t n : {4194304ULL, 9699690ULL, 3000017ULL}) {
        const ChildOutcome outcome = runPhi({std::to_string(n)});
        ASSERT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_TRUE(outcome.standardOutput == expectedPhiLine(n)) << "n = " << n;
    }
    const ChildOutcome residue = runPhi({"4194304", "3"}); // 3^(2^21) mod 2^22, Euler's 1
    EXPECT_EQ(residue.standardOutput, "1\n");
    EXPECT_EQ(residue.status, 0);
}

TEST(LongRuns, APrimeListsEveryCandidateBelowIt) {
    const ChildOutcome outcome = runPhi({"101"});
    std::string list;
    for (int k = 1; k <= 100; ++k) {
        list += (k == 1 ? "" : ", ") + std::to_string(k);
    }
    EXPECT_EQ(outcome.standardOutput, "phi: 100   [" + list + "]\n");
}

} // namespace
} // namespace phi
