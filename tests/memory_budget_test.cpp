// The memory budget: its arithmetic, its margins, the list and the power under it, and the
// reading of cgroup limits from a cgroup tree made for the test.
#include "failure/out_of_memory_error.hpp"
#include "numtheory/big_int.hpp"
#include "numtheory/coprime_list.hpp"
#include "platform/memory_budget.hpp"
#include "platform/memory_limits.hpp"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

namespace phi {
namespace {

using platform::MemoryLimits;

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;

TEST(MemoryBudget, NothingBoundsMemoryWithoutLimits) {
    EXPECT_EQ(platform::budgetFor(MemoryLimits{}), std::nullopt);
}

TEST(MemoryBudget, AnAddressSpaceLimitLeavesAllThatIsNotMappedYet) {
    MemoryLimits limits;
    limits.addressSpace = 100 * MiB;
    limits.addressSpaceInUse = 7 * MiB;
    EXPECT_EQ(platform::budgetFor(limits), 93 * MiB);
    limits.addressSpaceInUse = 120 * MiB;
    EXPECT_EQ(platform::budgetFor(limits), 0U);
}

TEST(MemoryBudget, ACgroupOrTheMachineLeavesHeadroomForTheRestOfTheProcess) {
    MemoryLimits cgroup;
    cgroup.cgroup = 64 * MiB;
    EXPECT_EQ(platform::budgetFor(cgroup), 64 * MiB - 4 * MiB - 1 * MiB);
    MemoryLimits machine;
    machine.machine = 2 * MiB;
    EXPECT_EQ(platform::budgetFor(machine), 0U);
}

TEST(MemoryBudget, TheLeastLimitDecides) {
    MemoryLimits limits;
    limits.addressSpace = 1024 * MiB;
    limits.cgroup = 256 * MiB;
    limits.machine = 16384 * MiB;
    EXPECT_EQ(platform::budgetFor(limits), 256 * MiB - 8 * MiB);
    limits.addressSpace = 200 * MiB;
    EXPECT_EQ(platform::budgetFor(limits), 200 * MiB);
}

// Installs a budget of exactly `bytes` for one test, and none again afterwards.
class UnderBudget : public testing::Test {
protected:
    static void budget(std::uint64_t bytes) {
        MemoryLimits limits;
        limits.addressSpace = bytes;
        platform::installMemoryBudget(limits);
    }
    void TearDown() override { platform::installMemoryBudget(MemoryLimits{}); }
};

TEST_F(UnderBudget, TakesExactlyUpToTheBudgetAndNotOneByteMore) {
    budget(10 * MiB);
    ASSERT_TRUE(platform::takeBudget(10 * MiB));
    EXPECT_FALSE(platform::takeBudget(1));
    platform::returnBudget(1);
    EXPECT_TRUE(platform::takeBudget(1));
    platform::returnBudget(10 * MiB);
    EXPECT_TRUE(platform::takeBudget(4 * MiB));
    EXPECT_EQ(platform::takeBudgetUpTo(1 * MiB, 8 * MiB), 6 * MiB);
    EXPECT_EQ(platform::takeBudgetUpTo(1, 1), 0U);
    platform::returnBudget(10 * MiB);
}

TEST_F(UnderBudget, AListThatFitsGrowsIntoWhatIsLeftInsteadOfDoubling) {
    // 700000 entries take 2.8 MB; doubling would ask for 4 MiB.
    budget(3 * MiB);
    CoprimeList list;
    for (std::int32_t k = 1; k <= 700000; ++k) {
        list.append(k);
    }
    EXPECT_EQ(list.length(), 700000U);
    EXPECT_EQ(list.elements().back(), 700000);
    EXPECT_THROW(
        {
            for (std::int32_t k = 700001; k <= 800000; ++k) {
                list.append(k);
            }
        },
        OutOfMemoryError);
}

TEST_F(UnderBudget, AListIsRefusedAsSoonAsItsEntriesExceedTheBudget) {
    budget(1 * MiB);
    CoprimeList list;
    EXPECT_THROW(
        {
            for (std::int32_t k = 1; k <= 300000; ++k) {
                list.append(k);
            }
        },
        OutOfMemoryError);
    EXPECT_LE(list.length(), 262144U);
    EXPECT_GE(list.length(), 262144U - 1024);
}

TEST_F(UnderBudget, APowerTooLargeForTheBudgetIsRefusedBeforeItIsFormed) {
    budget(16 * MiB);
    // A 33-bit base: the power of 4400000 has at least 32 * 4400000 + 1 bits, some 17.6 MB. Had
    // it been tried, the refusal inside GMP could not have been raised as a failure.
    const BigInt base(std::uint64_t{1} << 32);
    EXPECT_THROW(static_cast<void>(base.power(4400000)), OutOfMemoryError);
    // One that fits is formed: 2^(32 * 200000) takes 800 kB, with the library's working space.
    EXPECT_EQ(base.power(200000).remainder(BigInt(3)).decimalText(), "1");
    // 0 and 1 are their own powers whatever the exponent.
    EXPECT_EQ(BigInt(1).power(4000000000U).decimalText(), "1");
    EXPECT_EQ(BigInt(0).power(4000000000U).decimalText(), "0");
}

// A cgroup tree like the one the kernel mounts, with limits at chosen levels.
class CgroupTree : public testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::path(testing::TempDir()) /
                ("phi_cgroups_" + std::to_string(::getpid()));
        std::filesystem::remove_all(root_);
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    void limit(const std::string& folder, const std::string& file, const std::string& value) {
        std::filesystem::create_directories(root_ / folder);
        std::ofstream(root_ / folder / file) << value << "\n";
    }
    std::optional<std::uint64_t> limitOf(const std::string& ownCgroups) const {
        return platform::cgroupMemoryRoom(ownCgroups, root_.string(), 0);
    }
    std::filesystem::path root_;
};

TEST_F(CgroupTree, VersionOneTakesTheLeastLimitOnThePathToTheRoot) {
    limit("memory", "memory.limit_in_bytes", "9223372036854771712");
    limit("memory/a", "memory.limit_in_bytes", "268435456");
    limit("memory/a/b", "memory.limit_in_bytes", "536870912");
    EXPECT_EQ(limitOf("5:cpu:/\n4:memory:/a/b\n0::/\n"), 268435456U);
    EXPECT_EQ(limitOf("4:cpuacct,memory:/a/b/\n"), 268435456U);
    EXPECT_EQ(limitOf("4:memory:/\n"), std::nullopt);
    // A path that is not in the mounted tree (a container's view) falls back to its ancestors.
    EXPECT_EQ(limitOf("4:memory:/a/elsewhere\n"), 268435456U);
}

TEST_F(CgroupTree, VersionTwoReadsMemoryMaxAndItsMaxMeansNoLimit) {
    limit("x", "memory.max", "max");
    limit("x/y", "memory.max", "67108864");
    EXPECT_EQ(limitOf("0::/x/y\n"), 67108864U);
    EXPECT_EQ(limitOf("0::/x\n"), std::nullopt);
    EXPECT_EQ(limitOf("0::/\n"), std::nullopt);
    EXPECT_EQ(limitOf(""), std::nullopt);
}

TEST_F(CgroupTree, BothVersionsAtOnceGiveTheLeastOfBoth) {
    limit("memory/v1", "memory.limit_in_bytes", "1073741824");
    limit("v2", "memory.max", "2147483648");
    EXPECT_EQ(limitOf("4:memory:/v1\n0::/v2\n"), 1073741824U);
}

} // namespace
} // namespace phi
