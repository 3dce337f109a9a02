// The preconditions of the fast paths, asserted in debug builds: a caller that breaks one stops
// there instead of corrupting the list or the stream's buffer.
#include "console/output_stream.hpp"
#include "convert/rising_decimal.hpp"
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

TEST_F(BrokenPrecondition, AdvancingPastTheRoomInPlaceStops) {
    testing_support::ScriptedDevice device;
    OutputStream stream(device);
    EXPECT_DEATH(stream.advance(1), "roomInPlace");
    stream.put("x");
    EXPECT_DEATH(stream.advance(stream.roomInPlace() + 1), "roomInPlace");
}

TEST_F(BrokenPrecondition, ExtendingPastTheTailStops) {
    CoprimeList list;
    EXPECT_DEATH(list.extend(1), "capacity_");
    const std::int32_t* tail = list.tail(8);
    EXPECT_NE(tail, nullptr);
    EXPECT_DEATH(list.extend(0xFFFFFFFF), "capacity_");
}

TEST_F(BrokenPrecondition, RisingDecimalMovingDownStops) {
    RisingDecimal text(100);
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
