// The process around main, seen from outside: every case of the end-to-end table once more
// from another working directory with another locale in the environment, which must change
// nothing, and the writes a long line reaches the device in.
#include "end_to_end_table.hpp"
#include "run_phi.hpp"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace phi::testing_support {
namespace {

class Elsewhere : public testing::TestWithParam<EndToEndCase> {};

const std::string otherDirectory = "/";
const std::vector<std::string> otherEnvironment{"LC_ALL=fr_FR.UTF-8", "LANG=de_DE.UTF-8",
                                                "LANGUAGE=fr", "PATH=/nonexistent"};

TEST_P(Elsewhere, EndsAsTheTableSaysWhateverTheDirectoryAndLocale) {
    ChildSetup setup = GetParam().setup;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // AddressSanitizer and ThreadSanitizer reserve terabytes of address space at start, so an
    // address-space limit cannot be applied to a sanitized build.
    if (setup.addressSpaceLimit) {
        GTEST_SKIP() << "an address-space limit cannot work under a sanitizer";
    }
#endif
    if (setup.addressSpaceLimit && !addressSpaceLimitsWork) {
        GTEST_SKIP() << "the emulator cannot limit this target's address space";
    }
    setup.workingDirectory = otherDirectory;
    setup.environment = otherEnvironment;
    const ChildOutcome outcome = runPhi(GetParam().arguments, setup);
    EXPECT_EQ(mismatch(GetParam(), outcome), "");
}

INSTANTIATE_TEST_SUITE_P(Table, Elsewhere, testing::ValuesIn(posixCases()),
                         [](const testing::TestParamInfo<EndToEndCase>& testCase) {
                             return testCase.param.name;
                         });

// The table's diagnostics of a refused write with another error: inside main (a full buffer
// written while a text piece was put), or at the final flush alone.
std::string refusedWriteText(bool insideMain, int errorNumber) {
    return withErrorText(
        endToEndCase(insideMain ? "full_device_long_result" : "full_device_short_result").error,
        errorNumber);
}

// A file-size limit (ulimit -f) cuts a regular file: the write that reaches it takes what fits,
// the next one fails with EFBIG. The file keeps exactly the bytes taken, and the run ends as on
// any refused write, with status 1, never by SIGXFSZ. Standard error goes to a pipe, which the
// limit does not touch.
struct FileSizeCase {
    const char* name;
    std::vector<std::string> arguments;
    unsigned long limit;
    bool failsInsideMain; // the limit is met while a full buffer is written
};

void PrintTo(const FileSizeCase& c, std::ostream* os) {
    *os << c.name;
}

class FileSizeLimit : public testing::TestWithParam<FileSizeCase> {};

TEST_P(FileSizeLimit, LeavesExactlyTheAcceptedPrefixAndStatusOne) {
    const ChildOutcome whole = runPhi(GetParam().arguments);
    ASSERT_EQ(whole.status, 0);
    ChildSetup setup;
    setup.fileSizeLimit = GetParam().limit;
    setup.standardErrorToPipe = true;
    const ChildOutcome outcome = runPhi(GetParam().arguments, setup);
    ASSERT_TRUE(outcome.exited) << "ended by signal " << outcome.status;
    EXPECT_EQ(outcome.status, 1);
    const std::string expected = refusedWriteText(GetParam().failsInsideMain, EFBIG);
    EXPECT_TRUE(errorMatches(expected, outcome.standardError))
        << outcome.standardError << "expected " << expected;
    EXPECT_TRUE(outcome.standardOutput == whole.standardOutput.substr(0, GetParam().limit))
        << outcome.standardOutput.size() << " bytes kept";
}

INSTANTIATE_TEST_SUITE_P(
    Frame, FileSizeLimit,
    testing::Values(FileSizeCase{"short_line_at_zero", {"10"}, 0, false},
                    FileSizeCase{"short_line_cut", {"10"}, 10, false},
                    FileSizeCase{"message_line_at_zero", {"12abc"}, 0, false},
                    FileSizeCase{"long_line_at_zero", {"100000"}, 0, true},
                    FileSizeCase{"long_line_inside_the_first_buffer", {"100000"}, 8192, true},
                    FileSizeCase{"long_line_at_a_buffer_boundary", {"100000"}, 16384, true},
                    FileSizeCase{"long_line_after_the_first_buffer", {"100000"}, 20000, true},
                    // 16385 bytes: the limit leaves out only the newline, which the final flush
                    // writes.
                    FileSizeCase{"long_line_cut_at_the_final_flush", {"7250"}, 16384, false}),
    [](const testing::TestParamInfo<FileSizeCase>& testCase) { return testCase.param.name; });

// The diagnostics of a run whose standard output refuses everything, on a size-limited standard
// error: what fits of them, and still status 1.
TEST(Frame, DiagnosticsOnASizeLimitedStandardErrorAreCutNotKilled) {
    ChildSetup unlimited;
    unlimited.standardOutput = ChildSetup::Output::fullDevice;
    const std::string whole = runPhi({"100000"}, unlimited).standardError;
    ASSERT_TRUE(errorMatches(refusedWriteText(true, ENOSPC), whole)) << whole;
    for (const unsigned long limit :
         {0UL, 30UL, 60UL, static_cast<unsigned long>(whole.size() - 5)}) {
        ChildSetup setup = unlimited;
        setup.fileSizeLimit = limit;
        const ChildOutcome outcome = runPhi({"100000"}, setup);
        ASSERT_TRUE(outcome.exited) << "ended by signal " << outcome.status;
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.standardError, whole.substr(0, limit)) << "limit " << limit;
    }
}

// A standard output that another process left in non-blocking mode refuses bytes for a while
// when its reader is slow; the run waits and delivers the whole line.
TEST(Frame, ANonBlockingOutputWithASlowReaderGetsTheWholeLine) {
    using Output = ChildSetup::Output;
    const ChildOutcome whole = runPhi({"300007"});
    ASSERT_GT(whole.standardOutput.size(), 2000000U);
    for (const Output output : {Output::slowNonBlockingPipe, Output::slowNonBlockingTerminal}) {
        for (const std::vector<std::string>& arguments :
             std::vector<std::vector<std::string>>{{"300007"}, {"10"}, {"12abc"}}) {
            ChildSetup setup;
            setup.standardOutput = output;
            const ChildOutcome outcome = runPhi(arguments, setup);
            const std::string expected =
                arguments[0] == "300007" ? whole.standardOutput : runPhi(arguments).standardOutput;
            ASSERT_TRUE(outcome.exited) << "ended by signal " << outcome.status;
            EXPECT_EQ(outcome.status, 0) << arguments[0];
            EXPECT_EQ(outcome.standardError, "");
            EXPECT_TRUE(outcome.standardOutput == expected)
                << arguments[0] << ": " << outcome.standardOutput.size() << " of "
                << expected.size() << " bytes";
        }
    }
}

// The smallest address-space limit under which the scan on one processor succeeds is enough on
// every processor: the threads' stacks and lists give way to fewer threads, never to a failure.
TEST(Frame, AnAddressSpaceLimitThatFitsOneProcessorFitsThemAll) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "an address-space limit cannot work under a sanitizer";
#endif
    if (!addressSpaceLimitsWork) {
        GTEST_SKIP() << "the emulator cannot limit this target's address space";
    }
    const std::vector<std::string> arguments{"4194304"}; // 2^21 entries, a scan for 4 threads
    const std::string expected = runPhi(arguments).standardOutput;
    ASSERT_FALSE(expected.empty());
    const auto succeeds = [&](unsigned long limit, bool oneProcessor) {
        ChildSetup setup;
        setup.addressSpaceLimit = limit;
        setup.processors = oneProcessor ? 1 : 0;
        const ChildOutcome outcome = runPhi(arguments, setup);
        return outcome.exited && outcome.status == 0 && outcome.standardOutput == expected;
    };
    unsigned long fails = 1UL << 20;
    unsigned long fits = 1UL << 30;
    ASSERT_FALSE(succeeds(fails, true));
    ASSERT_TRUE(succeeds(fits, true));
    while (fits - fails > (64UL << 10)) {
        const unsigned long middle = fails + (fits - fails) / 2;
        (succeeds(middle, true) ? fits : fails) = middle;
    }
    EXPECT_TRUE(succeeds(fits, false)) << "limit " << fits << " bytes";
}

} // namespace
} // namespace phi::testing_support

namespace phi::testing_support {
namespace {

// The device sees one write per full buffer, however many pieces the line is made of.
TEST(Frame, ALongLineReachesTheDeviceOneFullBufferAtATime) {
    const std::string strace = "/usr/bin/strace";
    const std::string log = testing::TempDir() + "phi_writes.log";
    ChildSetup setup;
    // LeakSanitizer refuses to run under ptrace; leaks are checked elsewhere.
    setup.environment = std::vector<std::string>{"ASAN_OPTIONS=detect_leaks=0"};
    std::vector<std::string> command{"strace", "-qq", "-e", "trace=write", "-o", log};
    const std::vector<std::string> phi = testing_support::phiCommand({"100000"});
    command.insert(command.end(), phi.begin(), phi.end());
    const ChildOutcome traced = testing_support::runChild(strace, command, setup);
    if (!traced.exited || traced.status != 0) {
        GTEST_SKIP() << "strace cannot trace here: " << traced.standardError;
    }
    std::FILE* file = std::fopen(log.c_str(), "r");
    ASSERT_NE(file, nullptr);
    std::vector<long> sizes;
    char line[512];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        const std::string text = line;
        if (text.rfind("write(1,", 0) == 0) {
            sizes.push_back(std::stol(text.substr(text.rfind('=') + 1)));
        }
    }
    std::fclose(file);
    std::remove(log.c_str());
    const std::size_t total = traced.standardOutput.size();
    ASSERT_GT(total, 16384U * 10);
    ASSERT_EQ(sizes.size(), (total + 16383) / 16384);
    for (std::size_t i = 0; i + 1 < sizes.size(); ++i) {
        EXPECT_EQ(sizes[i], 16384) << "write " << i;
    }
}

} // namespace
} // namespace phi::testing_support
