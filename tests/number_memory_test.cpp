// The big integers' memory: blocks on either side of the size from which they are mapped keep
// their contents through every resize, and the budget counts what the system holds for them.
#include "platform/memory/memory_budget.hpp"
#include "platform/memory/number_memory.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>

#include <gtest/gtest.h>

namespace phi {
namespace {

constexpr std::size_t small = 1000;                   // from the heap
constexpr std::size_t big = mappedNumberBytes + 1;    // mapped, its last page partly used
constexpr std::size_t larger = 5 * mappedNumberBytes; // mapped, grown or shrunk in place or moved

void fill(void* block, std::size_t bytes) {
    auto* at = static_cast<unsigned char*>(block);
    for (std::size_t i = 0; i < bytes; ++i) {
        at[i] = static_cast<unsigned char>(i * 13 + 5);
    }
}

bool holds(const void* block, std::size_t bytes) {
    const auto* at = static_cast<const unsigned char*>(block);
    for (std::size_t i = 0; i < bytes; ++i) {
        if (at[i] != static_cast<unsigned char>(i * 13 + 5)) {
            return false;
        }
    }
    return true;
}

// A budget of exactly `bytes` for one test, and none again afterwards.
class NumberMemory : public testing::Test {
protected:
    static void budget(std::uint64_t bytes) {
        platform::MemoryLimits limits;
        limits.addressSpace = bytes;
        platform::installMemoryBudget(limits);
    }
    // Whether the whole budget is free again: nothing is left counted.
    static bool allGivenBack(std::uint64_t bytes) {
        const bool free = platform::takeBudget(bytes);
        if (free) {
            platform::returnBudget(bytes);
        }
        return free;
    }
    void TearDown() override { platform::installMemoryBudget(platform::MemoryLimits{}); }
};

struct Resize {
    const char* name;
    std::size_t from;
    std::size_t to;
};

void PrintTo(const Resize& r, std::ostream* os) {
    *os << r.name;
}

class EveryResize : public NumberMemory, public testing::WithParamInterface<Resize> {};

TEST_P(EveryResize, KeepsTheContentsBothSizesHoldAndCountsOnlyTheNewSize) {
    const Resize& r = GetParam();
    const std::uint64_t all = 64 * larger;
    budget(all);
    void* block = acquireNumberMemory(r.from);
    ASSERT_NE(block, nullptr);
    fill(block, r.from);
    void* resized = resizeNumberMemory(block, r.from, r.to);
    ASSERT_NE(resized, nullptr);
    EXPECT_TRUE(holds(resized, std::min(r.from, r.to)));
    fill(resized, r.to); // all of the new size is writable
    EXPECT_FALSE(platform::takeBudget(all - countedNumberBytes(r.to) + 1));
    releaseNumberMemory(resized, r.to);
    EXPECT_TRUE(allGivenBack(all));
}

INSTANTIATE_TEST_SUITE_P(NumberMemory, EveryResize,
                         testing::Values(Resize{"heap_grown", small, 2 * small},
                                         Resize{"heap_to_mapped", small, larger},
                                         Resize{"mapped_grown", big, larger},
                                         Resize{"mapped_shrunk", larger, big},
                                         Resize{"mapped_to_heap", larger, small}),
                         [](const testing::TestParamInfo<Resize>& r) { return r.param.name; });

TEST_F(NumberMemory, AMappedBlockIsCountedInWholePages) {
    EXPECT_EQ(countedNumberBytes(small), small);
    EXPECT_GT(countedNumberBytes(big), big);
    EXPECT_EQ(countedNumberBytes(mappedNumberBytes), mappedNumberBytes);
    budget(countedNumberBytes(big));
    void* block = acquireNumberMemory(big);
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(platform::takeBudget(1)); // its last page is all the system's to hold
    releaseNumberMemory(block, big);
    EXPECT_TRUE(allGivenBack(countedNumberBytes(big)));
}

// A block that must move by copying holds both blocks while it moves: refused when both do not
// fit, and then the old block and the budget are as they were.
TEST_F(NumberMemory, ARefusedResizeLeavesTheBlockAndTheBudgetAsTheyWere) {
    budget(larger);
    void* block = acquireNumberMemory(small);
    ASSERT_NE(block, nullptr);
    fill(block, small);
    EXPECT_EQ(resizeNumberMemory(block, small, larger), nullptr);
    EXPECT_TRUE(holds(block, small));
    releaseNumberMemory(block, small);
    EXPECT_TRUE(allGivenBack(larger));
    EXPECT_EQ(acquireNumberMemory(larger + 1), nullptr);
    EXPECT_TRUE(allGivenBack(larger));
}

} // namespace
} // namespace phi
