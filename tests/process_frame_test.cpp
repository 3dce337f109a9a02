// The process around main, seen from outside: every case of the end-to-end table once more
// from another working directory with another locale in the environment, which must change
// nothing, and the writes a long line reaches the device in.
#include "end_to_end_table.hpp"
#include "run_phi.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace phi::testing_support {
namespace {

class Elsewhere : public testing::TestWithParam<EndToEndCase> {};

TEST_P(Elsewhere, EndsAsTheTableSaysWhateverTheDirectoryAndLocale) {
    ChildSetup setup = GetParam().setup;
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of address space at start, so an address-space
    // limit cannot be applied to a sanitized build.
    if (setup.addressSpaceLimit) {
        GTEST_SKIP() << "an address-space limit cannot work under AddressSanitizer";
    }
#endif
    setup.workingDirectory = "/";
    setup.environment = std::vector<std::string>{"LC_ALL=fr_FR.UTF-8", "LANG=de_DE.UTF-8",
                                                 "LANGUAGE=fr", "PATH=/nonexistent"};
    const ChildOutcome outcome = runPhi(GetParam().arguments, setup);
    EXPECT_EQ(mismatch(GetParam(), outcome), "");
}

INSTANTIATE_TEST_SUITE_P(Table, Elsewhere, testing::ValuesIn(posixCases()),
                         [](const testing::TestParamInfo<EndToEndCase>& testCase) {
                             return testCase.param.name;
                         });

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
    const ChildOutcome traced = runChild(
        strace, {"strace", "-qq", "-e", "trace=write", "-o", log, PHI_BINARY, "100000"}, setup);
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
