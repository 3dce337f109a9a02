// The preconditions of the fast paths, asserted in debug builds: a caller that breaks one stops
// there instead of corrupting the list or the stream's buffer.
#include "console/line_writer.hpp"
#include "console/output_stream.hpp"
#include "console/rising_decimal.hpp"
#include "numtheory/coprime_kernels.hpp"
#include "numtheory/coprime_list.hpp"
#include "scripted_device.hpp"

#include <gtest/gtest.h>

namespace phi {
namespace {

class BrokenPrecondition : public testing::Test {
protected:
    void SetUp() override {
#ifdef NDEBUG
        GTEST_SKIP() << "assertions are compiled out of this build";
#endif
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

TEST_F(BrokenPrecondition, FallingOrNegativeNumbersForTheRunStop) {
    testing_support::ScriptedDevice device;
    OutputStream stream(device);
    LineWriter line(stream);
    const std::int32_t falling[] = {5, 7, 6};
    EXPECT_DEATH(line.putRisingNumbers<", ">(falling), "is_sorted");
    const std::int32_t negative[] = {-1, 2};
    EXPECT_DEATH(line.putRisingNumbers<", ">(negative), "values\\[0\\] >= 0");
}

TEST_F(BrokenPrecondition, ExtendingPastTheTailStops) {
    CoprimeList list;
    EXPECT_DEATH(list.extend(1), "capacity_");
    const std::int32_t* tail = list.tail(8);
    EXPECT_NE(tail, nullptr);
    EXPECT_DEATH(list.extend(0xFFFFFFFF), "capacity_");
}

TEST_F(BrokenPrecondition, RisingDecimalMovingDownStops) {
    RisingDecimal<", "> text(100);
    EXPECT_DEATH(text.rise(99), "value_");
}

TEST_F(BrokenPrecondition, AKernelGivenAWindowOutsideItsRangeStops) {
    for (const CoprimeKernel& kernel : runnableCoprimeKernels()) {
        CoprimeList list;
        EXPECT_DEATH(kernel.scan(10, 0, 5, list), "first") << kernel.name;
        EXPECT_DEATH(kernel.scan(10, 6, 5, list), "first") << kernel.name;
        EXPECT_DEATH(kernel.scan(10, 1, 11, list), "first") << kernel.name;
        EXPECT_DEATH(kernel.scan(4294967296, 1, 2147483648U, list), "first") << kernel.name;
    }
}

} // namespace
} // namespace phi
