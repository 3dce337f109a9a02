// A question about the budget's room reads the limits where the blocks would grow that far, but
// puts the next reading off only as far as the blocks have really grown: blocks that grow past
// the point of the last reading after a question are looked at again.
#include "platform/memory/memory_budget.hpp"

#include <cstdint>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace phi {
namespace {

using platform::MemoryLimits;

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;
constexpr std::uint64_t GiB = std::uint64_t{1} << 30;

// A cgroup limit of 1 TiB that never changes (the budget only counts, so none of it is had), how
// often it was read, and what the blocks held at the last reading: other tests in the process
// may have left some.
struct FixedLimits {
    static inline int reads = 0;
    static inline std::uint64_t heldAtReading = 0;
    static MemoryLimits read(std::uint64_t blockBytes) noexcept {
        ++reads;
        heldAtReading = blockBytes;
        MemoryLimits limits;
        limits.cgroup = 1024 * GiB;
        return limits;
    }
};

struct Question {
    const char* name;
    bool (*ask)();
    bool answer;
    int reads; // the readings the question makes
};

void PrintTo(const Question& question, std::ostream* os) {
    *os << question.name;
}

class AfterAQuestion : public testing::TestWithParam<Question> {
protected:
    void SetUp() override {
        FixedLimits::reads = 0;
        platform::armMemoryBudgetWith(FixedLimits::read);
    }
    void TearDown() override {
        platform::returnBudget(taken_);
        platform::installMemoryBudget(MemoryLimits{});
    }
    bool take(std::uint64_t bytes) {
        const bool taken = platform::takeBudget(bytes);
        taken_ += taken ? bytes : 0;
        return taken;
    }
    std::uint64_t taken_ = 0;
};

// Taking 2 MiB reads the limits, and the next reading is due once the blocks pass twice what they
// then hold. A question about more room than that reads the limits again, about less reads
// nothing; either way the blocks' growth past twice that is read.
TEST_P(AfterAQuestion, BlocksGrowingPastTheLastReadingAreReadAgain) {
    const Question& question = GetParam();
    ASSERT_TRUE(take(2 * MiB));
    ASSERT_EQ(FixedLimits::reads, 1);
    const std::uint64_t held = FixedLimits::heldAtReading + 2 * MiB;
    EXPECT_EQ(question.ask(), question.answer);
    ASSERT_EQ(FixedLimits::reads, 1 + question.reads);
    ASSERT_TRUE(take(held + 1 * MiB));
    EXPECT_EQ(FixedLimits::reads, 2 + question.reads)
        << "the blocks grew from " << held << " bytes to twice that and more unread";
}

// The cgroup's 1 TiB leaves a budget of some 1020 GiB.
INSTANTIATE_TEST_SUITE_P(
    MemoryBudget, AfterAQuestion,
    testing::Values(
        Question{"roomForMuchMore", [] { return platform::budgetHasRoomFor(512 * GiB); }, true, 1},
        Question{"roomForMoreThanTheBudget", [] { return platform::budgetHasRoomFor(2048 * GiB); },
                 false, 1},
        Question{"roomForALittleMore", [] { return platform::budgetHasRoomFor(1 * MiB); }, true, 0},
        Question{"aLargeBlock", [] { return platform::budgetCouldHold(512 * GiB); }, true, 1},
        Question{"aBlockBeyondTheBudget", [] { return platform::budgetCouldHold(2048 * GiB); },
                 false, 1}),
    [](const testing::TestParamInfo<Question>& question) {
        return std::string(question.param.name);
    });

} // namespace
} // namespace phi
