// The phi line against the tests' model of it, over lists whose digits carry, change length and
// cross the buffer's edge, on devices that refuse.
#include "console/errno_exception.hpp"
#include "console/ranged_text_writer.hpp"
#include "numtheory/phi_line.hpp"
#include "scripted_device.hpp"
#include "support/end_to_end_table.hpp"
#include "support/phi_line_model.hpp"
#include "test_lists.hpp"

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace phi {
namespace {

using testing_support::ScriptedDevice;
// Writes coprime lists with writePhiLine through an OutputStream onto a ScriptedDevice, then
// compares the bytes received with the line expectedLine builds from the same values. Some tests
// also check the sizes of the device calls, the stored error number or the pipe capacity asked
// for. Device flags and scripted steps are set before writing starts, because a long line already
// reaches the device while writePhiLine runs. The flush comes before a complete line is compared,
// since its last part may still sit in the stream's buffer.
constexpr std::size_t bufferSize = OutputStream::bufferSize;

using testing_support::listOf;

std::string expectedLine(const std::vector<std::uint32_t>& values) {
    return testing_support::phiLineOf({values.begin(), values.end()});
}

// Without the flush the tail of a line on a device that is no terminal would be missing from the
// result. The check is an EXPECT because GoogleTest's ASSERT macros return without a value and do
// not compile in a function returning a string.
std::string writtenLine(const std::vector<std::uint32_t>& values, bool terminal = false) {
    ScriptedDevice device(terminal);
    OutputStream stream(device);
    writePhiLine(listOf(values), stream);
    EXPECT_TRUE(stream.flush());
    return device.received;
}

// Every run from `first`, `count` values apart by `step`.
std::vector<std::uint32_t> run(std::uint32_t first, std::uint32_t count, std::uint32_t step) {
    std::vector<std::uint32_t> values;
    for (std::uint32_t i = 0; i < count; ++i) {
        // The arithmetic is 32-bit, so callers choose arguments whose last value, first + (count -
        // 1) * step, does not wrap; a wrapped value would break the rising order. For example,
        // 2147483600 with 48 values by 1 ends exactly at 2147483647.
        values.push_back(first + i * step);
    }
    return values;
}

// An empty list still gives a whole line, the one the table holds for 0. The list 1, 3, 7, 9 holds
// the numbers up to 10 that are coprime to 10.
TEST(PhiLine, ShortLists) {
    // Exactly as the end-to-end table has them for 0, 1 and 10.
    EXPECT_EQ(writtenLine({}),
              testing_support::expectedOutput(testing_support::endToEndCase("zero")));
    EXPECT_EQ(writtenLine({1}),
              testing_support::expectedOutput(testing_support::endToEndCase("one")));
    EXPECT_EQ(writtenLine({1, 3, 7, 9}),
              testing_support::expectedOutput(testing_support::endToEndCase("ten")));
    EXPECT_EQ(writtenLine({2147483647}), expectedLine({2147483647}));
}

TEST(PhiLine, DigitsCarryAndChangeLengthAtEveryPowerOfTenAndMultipleOf10To8) {
    struct RunCase {
        std::uint32_t first, count, step;
    };
    // Runs by 1 pass an edge one value at a time, as from 99999980 over 100000000 to 100000019.
    // Wide steps jump it: 99999901 plus 99 lands exactly on 100000000, and 5 plus 101 goes from
    // one digit to three. Steps of 99, 100 and 101 lie on both sides of the widest step taken on
    // the digits themselves.
    const RunCase runs[] = {
        {1, 2000, 1},
        {1, 300, 7},
        {9, 40, 99},
        {9990, 30, 1},
        {99999, 5, 100},
        {5, 50, 101},
        {99999980, 40, 1},
        {99999901, 5, 99},
        {199999990, 20, 1},
        {999999990, 20, 1},
        {1099999995, 10, 1},
        {2099999990, 20, 1},
        {2147483600, 48, 1},
        {1, 21, 100000000},
        {7, 30, 71234567},
        {123456789, 50, 98765},
        // From three digits to ten; a fourth step would pass the largest list entry.
        {4, 12, 99999999},
        {999, 3, 1000000000},
    };
    for (const RunCase& r : runs) {
        const std::vector<std::uint32_t> values = run(r.first, r.count, r.step);
        ASSERT_EQ(writtenLine(values), expectedLine(values)) << r.first << " step " << r.step;
    }
}

TEST(PhiLine, RandomRisingListsLongerThanTheBuffer) {
    // The fixed seed, with plain remainders instead of a library distribution, gives the same
    // lists on every platform, so a failing round number can be reproduced.
    std::mt19937 random(31);
    for (int round = 0; round < 20; ++round) {
        // Gaps from 1 to well past 100 (the widest step taken on the digits themselves).
        const std::uint32_t widest = round % 4 == 0 ? 3 : (round % 4 == 1 ? 130 : 50000);
        std::vector<std::uint32_t> values;
        std::uint64_t v = random() % 1000 + 1;
        // Because v has 64 bits, it can pass the largest entry without wrapping, and it is tested
        // before being narrowed. With these gaps the count ends each list: 20000 gaps of at most
        // 50000 from at most 1000 stay below 1000002000.
        while (v <= 2147483647 && values.size() < 20000) {
            values.push_back(static_cast<std::uint32_t>(v));
            v += random() % widest + 1;
        }
        ASSERT_EQ(writtenLine(values), expectedLine(values)) << "round " << round;
    }
}

TEST(PhiLine, ReachesTheDeviceOneFullBufferAtATimeInEitherMode) {
    // The first 10000 values have eight digits and the other 30000 have nine, so the entries
    // change length in the middle of the line, many buffers after its start.
    const std::vector<std::uint32_t> values = run(99990000, 40000, 1);
    const std::string expected = expectedLine(values);
    for (const bool terminal : {false, true}) {
        ScriptedDevice device(terminal);
        OutputStream stream(device);
        writePhiLine(listOf(values), stream);
        // The newline ends the line on a terminal; otherwise it waits for the flush.
        EXPECT_TRUE(stream.flush());
        EXPECT_EQ(device.received, expected);
        const std::size_t fullBuffers = expected.size() / bufferSize;
        // The one call beyond the full buffers carries the tail. On a terminal the newline sends
        // it and the later flush must add no call; otherwise the flush sends it. The count holds
        // only while the line's length is not a multiple of bufferSize, so keep that in mind when
        // changing the run.
        ASSERT_EQ(device.callSizes.size(), fullBuffers + 1) << terminal;
        for (std::size_t i = 0; i < fullBuffers; ++i) {
            EXPECT_EQ(device.callSizes[i], bufferSize);
        }
    }
}

TEST(PhiLine, ARefusedBufferRaisesErrnoExceptionAndNothingMoreIsWritten) {
    const std::vector<std::uint32_t> values = run(1, 30000, 3);
    const std::string expected = expectedLine(values);
    for (std::size_t accepted = 0; accepted < 4; ++accepted) {
        ScriptedDevice device;
        // Each step pairs the bytes a call takes with its error number. With accepted at 2, two
        // full buffers go through and the third call fails with ENOSPC; with 0 the very first call
        // fails.
        std::vector<ScriptedDevice::Step> steps(accepted, {bufferSize, 0});
        steps.push_back({0, ENOSPC});
        device.script(steps);
        OutputStream stream(device);
        try {
            writePhiLine(listOf(values), stream);
            ADD_FAILURE() << "no failure raised after " << accepted << " buffers";
        } catch (const ErrnoException& failure) {
            EXPECT_EQ(failure.errorNumber(), static_cast<std::uint32_t>(ENOSPC));
        }
        EXPECT_EQ(device.received, expected.substr(0, accepted * bufferSize));
        // The refused call is counted too, so accepted + 1 shows that it was neither repeated nor
        // followed by another. The stream must still report the error after the exception has been
        // caught.
        EXPECT_EQ(device.callSizes.size(), accepted + 1);
        EXPECT_EQ(stream.errorNumber(), ENOSPC);
    }
}

TEST(PhiLine, IntoAPipeALongLineAsksForARoomierPipeAndGoesOnWhereRefused) {
    const std::vector<std::uint32_t> longList = run(1, 2200000, 1);
    // Guards the premise of the cases: if longLineBytes were raised above this line's size, the
    // long cases would no longer test a long line.
    ASSERT_GT(expectedLine(longList).size(), longLineBytes);
    const struct {
        const char* name;
        bool pipe;
        bool isLong;
        bool refused;
        bool asks;
    } cases[] = {
        {"a long line into a pipe", true, true, false, true},
        {"a long line into a pipe that refuses", true, true, true, true},
        {"a short line into a pipe", true, false, false, false},
        {"a long line into a file", false, true, false, false},
    };
    for (const auto& c : cases) {
        const std::vector<std::uint32_t> values = c.isLong ? longList : run(1, 30000, 1);
        ScriptedDevice device;
        device.pipe = c.pipe;
        device.capacityRefused = c.refused;
        OutputStream stream(device);
        writePhiLine(listOf(values), stream);
        EXPECT_TRUE(stream.flush()) << c.name;
        // Compared inside EXPECT_TRUE because the long line has over 18 million bytes, which
        // EXPECT_EQ would try to print on a mismatch.
        EXPECT_TRUE(device.received == expectedLine(values)) << c.name;
        // The capacity is asked for exactly once, and only when the device is a pipe and the line
        // is long. A refusal changes neither the request nor the text.
        EXPECT_EQ(device.capacityAsked, c.asks ? std::vector<std::size_t>{pipeBytesForLongLine}
                                               : std::vector<std::size_t>{})
            << c.name;
    }
}

TEST(PhiLine, ShortWritesLoseNoByte) {
    const std::vector<std::uint32_t> values = run(1000, 20000, 2);
    ScriptedDevice device;
    // The first two steps together take exactly one buffer, split after its first byte. Then a
    // call takes 100 bytes, one is interrupted with none taken, and one takes 7. The text comes
    // out whole only if each retry resumes behind the bytes already taken and EINTR does not count
    // as a failure.
    device.script({{1, 0}, {bufferSize - 1, 0}, {100, 0}, {0, EINTR}, {7, 0}});
    OutputStream stream(device);
    writePhiLine(listOf(values), stream);
    EXPECT_TRUE(stream.flush());
    EXPECT_EQ(device.received, expectedLine(values));
}

} // namespace
} // namespace phi
