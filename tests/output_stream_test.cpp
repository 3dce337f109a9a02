// The buffered stream and the line writer against a device the test controls.
#include "console/errno_exception.hpp"
#include "console/line_writer.hpp"
#include "scripted_device.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace phi {
namespace {

using testing_support::ScriptedDevice;
// Texts are sized from this constant because a device call happens exactly when this many bytes
// are pending. One byte less stays in the buffer, so a test can decide which call reaches the
// device.
constexpr std::size_t bufferSize = OutputStream::bufferSize;

TEST(OutputStream, FullModeWritesOneCallPerFullBufferAndTheRestAtFlush) {
    ScriptedDevice device;
    OutputStream stream(device);
    // Three full buffers go out during the loop, and the last 100 bytes stay pending until the
    // flush.
    const std::string text(3 * bufferSize + 100, 'x');
    for (std::size_t i = 0; i < text.size(); i += 7) {
        // A piece that crosses the end of the buffer must be split, yet put still reports it
        // whole. The last piece may be shorter than 7, hence the min.
        ASSERT_EQ(stream.put(std::string_view(text).substr(i, 7)),
                  std::min<std::size_t>(7, text.size() - i));
    }
    EXPECT_EQ(device.callSizes, (std::vector<std::size_t>{bufferSize, bufferSize, bufferSize}));
    EXPECT_TRUE(stream.flush());
    EXPECT_EQ(device.callSizes.back(), 100U);
    EXPECT_EQ(device.received, text);
}

TEST(OutputStream, AFullBufferIsWrittenAsSoonAsItFills) {
    ScriptedDevice device;
    OutputStream stream(device);
    stream.put(std::string(bufferSize - 1, 'a'));
    EXPECT_TRUE(device.callSizes.empty());
    EXPECT_TRUE(stream.putByte('\n'));
    EXPECT_EQ(device.callSizes, (std::vector<std::size_t>{bufferSize}));
    // The buffer is empty again here, so a text of exactly its size causes one more call and
    // leaves nothing for the flush.
    stream.put(std::string(bufferSize, 'b'));
    EXPECT_EQ(device.callSizes.size(), 2U);
    EXPECT_TRUE(stream.flush());
    EXPECT_EQ(device.callSizes.size(), 2U); // nothing was pending
}

TEST(OutputStream, FullModeDoesNotWriteAtANewline) {
    ScriptedDevice device;
    OutputStream stream(device);
    stream.put("phi: 1   [1]");
    stream.putByte('\n');
    EXPECT_TRUE(device.callSizes.empty());
    EXPECT_TRUE(stream.flush());
    EXPECT_EQ(device.received, "phi: 1   [1]\n");
}

TEST(OutputStream, LineModeOnATerminalWritesEachLineAtItsNewline) {
    ScriptedDevice device(true);
    OutputStream stream(device);
    stream.put("first");
    EXPECT_TRUE(device.callSizes.empty());
    stream.putByte('\n');
    EXPECT_EQ(device.received, "first\n");
    stream.put("a\nb"); // a newline inside a text piece does not end a line
    EXPECT_EQ(device.received, "first\n");
    stream.putByte('\n');
    EXPECT_EQ(device.received, "first\na\nb\n");
    // Two calls for three newlines: only those given to putByte end a line.
    EXPECT_EQ(device.callSizes.size(), 2U);
}

TEST(OutputStream, ChoosesItsModeOnceAtTheFirstWrite) {
    ScriptedDevice device(true);
    OutputStream stream(device);
    // Construction alone must not ask the device whether it is a terminal.
    EXPECT_EQ(device.terminalQueries, 0);
    stream.put("x");
    stream.putByte('\n');
    stream.put("y");
    stream.putByte('\n');
    EXPECT_EQ(device.terminalQueries, 1);
    EXPECT_EQ(device.received, "x\ny\n"); // still in line mode
}

TEST(OutputStream, ShortAndInterruptedWritesAreCompletedNotFailed) {
    ScriptedDevice device;
    // Each step is a byte count the device takes at most, or an error number. The first buffer
    // thus loses 100 bytes, is interrupted, loses 1 more, is interrupted twice, then continues
    // from byte 101.
    device.script({{100, 0}, {0, EINTR}, {1, 0}, {0, EINTR}, {0, EINTR}, {5000, 0}});
    OutputStream stream(device);
    std::string text;
    // Running numbers instead of one repeated character, so that a lost, repeated or reordered
    // piece changes the text.
    for (int i = 0; text.size() < 2 * bufferSize + 17; ++i) {
        text += std::to_string(i) + ", ";
    }
    EXPECT_EQ(stream.put(text), text.size());
    EXPECT_TRUE(stream.flush());
    EXPECT_EQ(stream.errorNumber(), 0);
    EXPECT_EQ(device.received, text);
}

TEST(OutputStream, AFailedWriteDropsThePendingBytesAndStaysFailed) {
    ScriptedDevice device;
    // The first buffer goes out whole, and the second stops after 10 bytes. The third is never
    // offered, so bufferSize + 10 bytes arrive.
    device.script({{bufferSize, 0}, {10, 0}, {0, ENOSPC}});
    OutputStream stream(device);
    const std::string text(3 * bufferSize, 'z');
    EXPECT_LT(stream.put(text), text.size());
    EXPECT_EQ(stream.errorNumber(), ENOSPC);
    // What the device took stays taken; nothing is written twice or written again later.
    EXPECT_EQ(device.received, std::string(bufferSize + 10, 'z'));
    // Once failed, the stream must refuse everything without another device call, so this count
    // may not grow.
    const std::size_t calls = device.callSizes.size();
    EXPECT_EQ(stream.put("more"), 0U);
    EXPECT_FALSE(stream.putByte('\n'));
    EXPECT_FALSE(stream.flush());
    EXPECT_EQ(device.callSizes.size(), calls);
    EXPECT_EQ(stream.errorNumber(), ENOSPC);
}

TEST(OutputStream, AWriteThatMakesNoProgressWithoutAnErrorCountsAsAnIoError) {
    ScriptedDevice device;
    // Zero bytes and no error number: retrying as after EINTR might never end, so the stream
    // itself supplies EIO.
    device.script({{0, 0}});
    OutputStream stream(device);
    stream.put("x");
    EXPECT_FALSE(stream.flush());
    EXPECT_EQ(stream.errorNumber(), EIO);
}

TEST(OutputStream, AFailureAtTheFinalFlushKeepsItsErrorNumber) {
    ScriptedDevice device;
    device.script({{0, EPIPE}});
    OutputStream stream(device);
    stream.put("phi: 4   [1, 3, 7, 9]");
    // In full mode this newline writes nothing, so the device's first call, and its failure, come
    // inside flush.
    stream.putByte('\n');
    EXPECT_FALSE(stream.flush());
    EXPECT_EQ(stream.errorNumber(), EPIPE);
    EXPECT_TRUE(device.received.empty());
}

TEST(LineWriter, ARefusedTextRaisesErrnoExceptionWithTheFirstFailuresNumber) {
    ScriptedDevice device;
    // The second step is bait: a retry after ENOSPC would meet EIO and show it in the number or
    // the call count.
    device.script({{0, ENOSPC}, {0, EIO}});
    OutputStream stream(device);
    LineWriter line(stream);
    try {
        // The text has to fill the buffer for the device to be called here; a shorter one would
        // only be pending and raise nothing.
        line.putText(std::string(bufferSize, '1'));
        ADD_FAILURE() << "the refused text raised nothing";
    } catch (const ErrnoException& failure) {
        // The lead-in is empty, so the message begins with the space that separates it from the
        // parenthesis.
        EXPECT_EQ(failure.message(), std::string(" (") + std::strerror(ENOSPC) + ")");
        EXPECT_EQ(failure.errorNumber(), static_cast<std::uint32_t>(ENOSPC));
        EXPECT_EQ(failure.originFile(), "console/line_writer.cpp");
    }
    // Later pieces raise at once, still naming the first failure; empty texts and characters
    // raise nothing.
    try {
        line.putText("2");
        ADD_FAILURE() << "a later text raised nothing";
    } catch (const ErrnoException& failure) {
        EXPECT_EQ(failure.errorNumber(), static_cast<std::uint32_t>(ENOSPC));
    }
    EXPECT_NO_THROW(line.putText(""));
    EXPECT_NO_THROW(line.putChar('\n'));
    // Refused calls are counted too: this one is the ENOSPC call.
    EXPECT_EQ(device.callSizes.size(), 1U);
}

TEST(LineWriter, HoldsTheStreamUntilTheLineEndsEvenWhenAFailureLeavesIt) {
    ScriptedDevice device;
    device.script({{0, EIO}});
    OutputStream stream(device);
    try {
        // Declared inside the try block, so unwinding destroys the writer, and releases the lock,
        // before the handler runs.
        LineWriter line(stream);
        EXPECT_FALSE(stream.lock().try_lock());
        line.putText(std::string(bufferSize, 'q'));
    } catch (const ErrnoException&) {
    }
    // An assertion that ends the test, because unlock below is valid only if the lock was
    // obtained.
    ASSERT_TRUE(stream.lock().try_lock());
    stream.lock().unlock();
}

TEST(ErrnoException, PutsTheLeadInBeforeThePlatformText) {
    const ErrnoException failure("writing", EBADF);
    EXPECT_EQ(failure.message(), std::string("writing (") + std::strerror(EBADF) + ")");
    EXPECT_EQ(failure.errorNumber(), static_cast<std::uint32_t>(EBADF));
    EXPECT_EQ(failure.kindName(), "ErrnoException");
}

} // namespace
} // namespace phi
