// The frame's run sequence with a stand-in main, device and channel: what is reported, in which
// order, and with which status.
#include "app/process_frame.hpp"
#include "console/line_writer.hpp"
#include "failure/out_of_memory_error.hpp"
#include "platform/byte_sink.hpp"
#include "table_texts.hpp"

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace phi {
namespace {

// One log for both streams, so the order in which they receive text can be checked.
std::vector<std::string> events;

// Scripted failures are used up first, one per write, and a failed write leaves no entry in the
// log. Any other write takes all its bytes and adds one entry, so the entries show how many writes
// succeeded.
class LoggingDevice final : public ByteSink {
public:
    std::vector<int> failures; // error numbers of the next writes, which take nothing
    WriteResult write(const char* data, std::size_t size) override {
        if (!failures.empty()) {
            const int error = failures.front();
            failures.erase(failures.begin());
            return {0, error};
        }
        events.push_back("stdout:" + std::string(data, size));
        return {size, 0};
    }
    bool isTerminal() override { return false; }
};

class LoggingChannel final : public DiagnosticChannel {
public:
    bool hasConsoleWindow() noexcept override { return true; }
    void writeError(std::string_view piece) noexcept override {
        // Searching backwards from position 0 can only match at the start, so this asks whether
        // the last entry is already a stderr one. Pieces in a row join into one entry, so a test
        // does not depend on how a report is cut up. A stdout entry in between starts a new one.
        if (events.empty() || events.back().rfind("stderr:", 0) != 0) {
            events.emplace_back("stderr:");
        }
        events.back() += piece;
    }
    void showDialog(std::string_view, std::string_view) noexcept override {}
};

// The main function is a plain function pointer, so the lambdas passed for it cannot capture
// anything. They reach the stream of the current run through this pointer.
OutputStream* currentOutput = nullptr;

int runWithArguments(int argc, const char* const* argv,
                     int (*mainFunction)(std::span<const std::string>), LoggingDevice& device) {
    OutputStream output(device);
    // Must be set before runFrame, because the main function reads it as soon as it runs.
    currentOutput = &output;
    LoggingChannel channel;
    events.clear();
    return runFrame(argc, const_cast<char**>(argv), FrameParts{mainFunction, output, channel});
}

int run(int (*mainFunction)(std::span<const std::string>), LoggingDevice& device) {
    const char* argv[] = {"phi", "7", nullptr};
    return runWithArguments(2, argv, mainFunction, device);
}

TEST(RunSequence, AnEscapingFailureIsReportedBeforeHeldOutputIsFlushed) {
    LoggingDevice device;
    const int status = run(
        [](std::span<const std::string>) -> int {
            LineWriter line(*currentOutput);
            // No line end follows, and the expected log has this text after the report, so it was
            // still held when the error escaped.
            line.putText("held");
            throw Error("late", Throwable::NoOrigin{});
        },
        device);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(events, (std::vector<std::string>{"stderr:Error@(0): late\n", "stdout:held"}));
}

TEST(RunSequence, MainsStatusAndArgumentsPassThrough) {
    LoggingDevice device;
    const int status = run(
        [](std::span<const std::string> arguments) -> int {
            LineWriter line(*currentOutput);
            line.putText(arguments[0] + " " + arguments[1]);
            line.putChar('\n');
            return 0;
        },
        device);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(events, (std::vector<std::string>{"stdout:phi 7\n"}));
}

TEST(RunSequence, AnEmptyArgumentIsAnEntry) {
    LoggingDevice device;
    const char* argv[] = {"phi", "", "", nullptr};
    const int status = runWithArguments(
        3, argv,
        [](std::span<const std::string> arguments) -> int {
            // Without captures the lambda can only answer through its status: 0 when both empty
            // arguments arrived, 2 when they did not.
            return arguments.size() == 3 && arguments[1].empty() ? 0 : 2;
        },
        device);
    EXPECT_EQ(status, 0);
}

TEST(RunSequence, AFailedFinalFlushNamesTheErrorOfTheWriteThatFailed) {
    LoggingDevice device;
    // Only one failure is scripted, and the log must hold no stdout entry, so the refused text
    // must not be written again by a later flush.
    device.failures.push_back(ENOSPC);
    const int status = run(
        [](std::span<const std::string>) -> int {
            LineWriter line(*currentOutput);
            line.putText("phi: 1   [1]");
            line.putChar('\n');
            errno = EBADF; // whatever errno says at the end must not matter
            return 0;
        },
        device);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(events,
              (std::vector<std::string>{"stderr:" + testing_support::flushFailureText(ENOSPC)}));
}

TEST(RunSequence, BothAnEscapedFailureAndAFailedFlushAreReportedWithStatusOne) {
    LoggingDevice device;
    device.failures.push_back(EPIPE);
    const int status = run(
        [](std::span<const std::string>) -> int {
            LineWriter line(*currentOutput);
            line.putText("x");
            raiseOutOfMemory();
        },
        device);
    EXPECT_EQ(status, 1);
    // With no stdout entry between them the two reports share one entry. Their order in it is
    // checked too: the escaped failure first, then the failed flush.
    EXPECT_EQ(events, (std::vector<std::string>{"stderr:" + testing_support::outOfMemoryText() +
                                                testing_support::flushFailureText(EPIPE)}));
}

} // namespace
} // namespace phi
