// The memory budget: its arithmetic, its margins, the list and the power under it, its reading
// again as the blocks grow, and the reading of cgroup limits and usage from a cgroup tree made
// for the test and of the machine's memory from files in the form of /proc/meminfo.
#include "failure/out_of_memory_error.hpp"
#include "numtheory/list/coprime_list.hpp"
#include "numtheory/power/big_int.hpp"
#include "platform/memory/memory_budget.hpp"
#include "platform/memory/memory_limits.hpp"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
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
    EXPECT_EQ(platform::budgetFor(cgroup), 64 * MiB - 8 * MiB - 256 * 1024);
    MemoryLimits machine;
    machine.machine = 8 * MiB;
    EXPECT_EQ(platform::budgetFor(machine), 0U);
}

TEST(MemoryBudget, TheLeastLimitDecides) {
    MemoryLimits limits;
    limits.addressSpace = 1024 * MiB;
    limits.cgroup = 256 * MiB;
    limits.machine = 16384 * MiB;
    EXPECT_EQ(platform::budgetFor(limits), 256 * MiB - 8 * MiB - 1 * MiB);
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

TEST_F(UnderBudget, AListsBitmapIsHadWholeOrRefusedAtOnce) {
    // The candidates up to 2^25 - 1 take 4 MiB, one bit each.
    budget(4 * MiB);
    {
        CoprimeList list((std::uint32_t{1} << 25) - 1);
        EXPECT_EQ(list.words().size() * sizeof(std::uint64_t), 4 * MiB);
        EXPECT_FALSE(platform::takeBudget(1)); // the list holds the whole budget
    }
    EXPECT_TRUE(platform::takeBudget(4 * MiB)); // and gave it back
    platform::returnBudget(4 * MiB);
    EXPECT_THROW(CoprimeList(std::uint32_t{1} << 25), OutOfMemoryError);
    EXPECT_TRUE(platform::takeBudget(4 * MiB)); // a refused list takes nothing
    platform::returnBudget(4 * MiB);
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
    void write(const std::string& folder, const std::string& file, const std::string& text) {
        std::filesystem::create_directories(root_ / folder);
        std::ofstream(root_ / folder / file) << text;
    }
    std::optional<std::uint64_t> limitOf(const std::string& ownCgroups) const {
        return platform::cgroupMemoryRoom(ownCgroups, root_.string(), 0);
    }
    std::optional<std::uint64_t> roomOf(const std::string& ownCgroups,
                                        std::uint64_t ownBytes) const {
        return platform::cgroupMemoryRoom(ownCgroups, root_.string(), ownBytes);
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

// Folders of up to 250 bytes nested in `folder` until the path below it is `pathBytes` long, made
// and removed one at a time, since the system opens no path that long whole; files written in
// the deepest.
class DeepFolders {
public:
    DeepFolders(const std::filesystem::path& folder, std::size_t pathBytes) {
        folders_.push_back(::open(folder.c_str(), O_RDONLY | O_DIRECTORY));
        while (path_.size() + 1 < pathBytes && folders_.back() >= 0) {
            const std::string name(std::min<std::size_t>(250, pathBytes - path_.size() - 1), 'n');
            if (::mkdirat(folders_.back(), name.c_str(), 0755) != 0) {
                break;
            }
            folders_.push_back(::openat(folders_.back(), name.c_str(), O_RDONLY | O_DIRECTORY));
            names_.push_back(name);
            path_ += "/" + name;
        }
    }
    ~DeepFolders() {
        for (const std::string& file : files_) {
            ::unlinkat(folders_.back(), file.c_str(), 0);
        }
        for (const std::string& entry : besides_) {
            ::unlinkat(folders_[folders_.size() - 2], entry.c_str(),
                       entry.find('/') == entry.npos ? AT_REMOVEDIR : 0);
        }
        for (std::size_t level = folders_.size() - 1; level > 0; --level) {
            ::close(folders_[level]);
            ::unlinkat(folders_[level - 1], names_[level - 1].c_str(), AT_REMOVEDIR);
        }
        ::close(folders_.front());
    }
    DeepFolders(const DeepFolders&) = delete;
    DeepFolders& operator=(const DeepFolders&) = delete;

    bool write(const std::string& file, const std::string& text) {
        files_.push_back(file);
        const int fd = ::openat(folders_.back(), file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const bool written =
            fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(fd);
        return written;
    }
    /// Writes the file in a folder beside the deepest, whose name begins with the deepest's.
    bool besideTheDeepest(const std::string& file, const std::string& text) {
        const int parent = folders_[folders_.size() - 2];
        const std::string sibling = names_.back() + "x";
        if (::mkdirat(parent, sibling.c_str(), 0755) != 0) {
            return false;
        }
        const int fd = ::openat(parent, (sibling + "/" + file).c_str(), O_WRONLY | O_CREAT, 0644);
        const bool written =
            fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(fd);
        besides_.push_back(sibling + "/" + file);
        besides_.push_back(sibling);
        return written;
    }
    /// The path below `folder`.
    const std::string& path() const { return path_; }

private:
    std::vector<int> folders_;
    std::vector<std::string> names_;
    std::vector<std::string> files_;
    std::vector<std::string> besides_; // beside the deepest, removed in order
    std::string path_;
};

// A cgroup nested so deep that its path is longer than the system opens whole (PATH_MAX).
TEST_F(CgroupTree, APathLongerThanTheSystemOpensWholeIsReadAFolderAtATime) {
    limit("memory", "memory.limit_in_bytes", "9223372036854771712");
    DeepFolders deep(root_ / "memory", 4094);
    ASSERT_EQ(deep.path().size(), 4094U);
    ASSERT_GT((root_ / "memory").string().size() + deep.path().size(), 4096U);
    ASSERT_TRUE(deep.write("memory.limit_in_bytes", "134217728\n"));
    EXPECT_EQ(limitOf("4:memory:" + deep.path() + "\n"), 134217728U);
}

// Deeper still, the kernel shows only the path's first 4095 bytes; the cgroup is the one below
// the cut that holds the process, not a sibling whose name begins the same way.
TEST_F(CgroupTree, APathTheKernelCutShortIsFoundBelowTheCut) {
    limit("memory", "memory.limit_in_bytes", "9223372036854771712");
    DeepFolders deep(root_ / "memory", 5000);
    ASSERT_EQ(deep.path().size(), 5000U);
    ASSERT_TRUE(deep.write("memory.limit_in_bytes", "134217728\n"));
    ASSERT_TRUE(deep.write("cgroup.procs", "1\n" + std::to_string(::getpid()) + "\n"));
    ASSERT_TRUE(deep.besideTheDeepest("memory.limit_in_bytes", "67108864\n"));
    EXPECT_EQ(limitOf("4:memory:" + deep.path().substr(0, 4095) + "\n"), 134217728U);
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

// The kernel's memory.stat of v1 has a line for the cgroup alone and a total_ line for it and
// all below it; the budget takes the totals.
std::string versionOneStat(std::uint64_t inactiveFile) {
    return "cache 1\nrss 2\ninactive_file 3\nactive_file 4\nhierarchical_memory_limit 5\n"
           "total_cache 6\ntotal_rss 7\ntotal_inactive_file " +
           std::to_string(inactiveFile) + "\ntotal_active_file 8\n";
}

TEST_F(CgroupTree, VersionOneLeavesTheLimitLessWhatOthersUseAtEachLevel) {
    limit("memory/a", "memory.limit_in_bytes", std::to_string(1024 * MiB));
    limit("memory/a", "memory.usage_in_bytes", std::to_string(300 * MiB));
    write("memory/a", "memory.stat", versionOneStat(0));
    limit("memory/a/b", "memory.limit_in_bytes", std::to_string(256 * MiB));
    limit("memory/a/b", "memory.usage_in_bytes", std::to_string(200 * MiB));
    write("memory/a/b", "memory.stat", versionOneStat(50 * MiB));
    // b: others hold 200 - 50 of page cache - 30 of this process's own = 120 of its 256; a
    // leaves 1024 - 270.
    EXPECT_EQ(roomOf("4:memory:/a/b\n", 30 * MiB), 136 * MiB);
    // a: others hold 1000 - 30 of its 1024, which leaves less; then more than all of it.
    limit("memory/a", "memory.usage_in_bytes", std::to_string(1000 * MiB));
    EXPECT_EQ(roomOf("4:memory:/a/b\n", 30 * MiB), 54 * MiB);
    limit("memory/a", "memory.usage_in_bytes", std::to_string(1100 * MiB));
    EXPECT_EQ(roomOf("4:memory:/a/b\n", 30 * MiB), 0U);
    // Nothing but this process and page cache: the whole limit.
    EXPECT_EQ(roomOf("4:memory:/a\n", 1100 * MiB), 1024 * MiB);
}

TEST_F(CgroupTree, VersionTwoLeavesTheLimitLessWhatOthersUse) {
    // A long line, longer than the reader's buffer, and many others before the one wanted.
    std::string stat = "anon 1\nfile 2\nkernel_stack 3\n" + std::string(700, 'x') + " 4\n";
    for (int line = 0; line < 60; ++line) {
        const std::string count = std::to_string(line);
        stat.append("some_counter_").append(count).append(" ").append(count).append("\n");
    }
    stat += "inactive_file " + std::to_string(16 * MiB) + "\nactive_file 5\n";
    limit("x", "memory.max", std::to_string(512 * MiB));
    limit("x", "memory.current", std::to_string(400 * MiB));
    write("x", "memory.stat", stat);
    EXPECT_EQ(roomOf("0::/x\n", 100 * MiB), 228 * MiB);
    // The last line, without its newline.
    write("x", "memory.stat", "anon 1\ninactive_file " + std::to_string(16 * MiB));
    EXPECT_EQ(roomOf("0::/x\n", 100 * MiB), 228 * MiB);
}

TEST_F(CgroupTree, WithoutItsUsageOrItsPageCacheALevelLeavesItsWholeLimit) {
    limit("memory/a", "memory.limit_in_bytes", std::to_string(256 * MiB));
    EXPECT_EQ(roomOf("4:memory:/a\n", 0), 256 * MiB);
    limit("memory/a", "memory.usage_in_bytes", std::to_string(200 * MiB));
    EXPECT_EQ(roomOf("4:memory:/a\n", 0), 256 * MiB);
    write("memory/a", "memory.stat", "cache 1\ntotal_cache 2\n");
    EXPECT_EQ(roomOf("4:memory:/a\n", 0), 256 * MiB);
    write("memory/a", "memory.stat", versionOneStat(0));
    EXPECT_EQ(roomOf("4:memory:/a\n", 0), 56 * MiB);
}

// Files in the form of /proc/meminfo, written for the test.
class MachineMemoryFile : public testing::Test {
protected:
    void SetUp() override {
        path_ = std::filesystem::path(testing::TempDir()) /
                ("phi_meminfo_" + std::to_string(::getpid()));
    }
    void TearDown() override { std::filesystem::remove(path_); }
    std::optional<std::uint64_t> roomWith(const std::string& text,
                                          std::optional<std::uint64_t> ramAndSwap,
                                          std::uint64_t ownBytes) const {
        std::ofstream(path_) << text;
        return platform::machineMemoryRoom(path_.c_str(), ramAndSwap, ownBytes);
    }
    std::filesystem::path path_;
};

const std::string meminfo = "MemTotal:       24677380 kB\n"
                            "MemFree:          102400 kB\n"
                            "MemAvailable:     204800 kB\n"
                            "Buffers:            1024 kB\n"
                            "SwapCached:            0 kB\n"
                            "SwapTotal:       1048576 kB\n"
                            "SwapFree:          51200 kB\n"
                            "HugePages_Total:       0\n";

TEST_F(MachineMemoryFile, TheRoomIsWhatIsAvailableWithFreeSwapAndTheProcesssOwn) {
    EXPECT_EQ(roomWith(meminfo, 24 * 1024 * MiB, 10 * MiB), (200 + 50 + 10) * MiB);
    EXPECT_EQ(roomWith(meminfo, std::nullopt, 0), 250 * MiB);
    // Never more than the machine has.
    EXPECT_EQ(roomWith(meminfo, 240 * MiB, 10 * MiB), 240 * MiB);
}

TEST_F(MachineMemoryFile, WithoutEitherFigureTheRoomIsTheMachinesMemoryPlusSwap) {
    EXPECT_EQ(roomWith("MemTotal: 24677380 kB\nSwapFree: 51200 kB\n", 24 * 1024 * MiB, 0),
              24 * 1024 * MiB);
    EXPECT_EQ(roomWith("MemAvailable: 204800 kB\n", 24 * 1024 * MiB, 0), 24 * 1024 * MiB);
    EXPECT_EQ(roomWith("", 24 * 1024 * MiB, 0), 24 * 1024 * MiB);
    EXPECT_EQ(platform::machineMemoryRoom("/nonexistent/meminfo", 24 * 1024 * MiB, 0),
              24 * 1024 * MiB);
    EXPECT_EQ(platform::machineMemoryRoom("/nonexistent/meminfo", std::nullopt, 0), std::nullopt);
}

TEST(MemoryLimitsRead, WithoutTheMachinesMemoryFileTheMachineIsItsMemoryPlusSwap) {
    struct sysinfo machine {};
    ASSERT_EQ(::sysinfo(&machine), 0);
    const std::uint64_t total =
        (std::uint64_t{machine.totalram} + machine.totalswap) * machine.mem_unit;
    platform::fakeMachineMemoryFile("/nonexistent/meminfo");
    const MemoryLimits unreadable = platform::readMemoryLimits(0);
    platform::fakeMachineMemoryFile("/proc/meminfo");
    EXPECT_EQ(unreadable.machine, total);
    // With the file, what is available: less than all the machine has, and some of it.
    const MemoryLimits read = platform::readMemoryLimits(0);
    ASSERT_TRUE(read.machine.has_value());
    EXPECT_LE(*read.machine, total);
    EXPECT_GT(*read.machine, 0U);
}

// However much memory the machine has, a process of 32-bit pointers has 4 GiB of addresses at
// most, part of them in use already; with 64-bit pointers only a limit bounds them. Under an
// emulator that shows its own mappings, beyond 4 GiB, the pointers bound nothing.
TEST(MemoryLimitsRead, ThePointersBoundTheAddressSpace) {
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &limit), 0);
    const MemoryLimits read = platform::readMemoryLimits(0);
    if (sizeof(void*) == 4) {
        std::uint64_t pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const auto mapped = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
        ASSERT_GT(mapped, 0U);
        if (mapped < std::uint64_t{1} << 32) {
            ASSERT_TRUE(read.addressSpace.has_value());
            EXPECT_LE(*read.addressSpace, std::uint64_t{1} << 32);
            EXPECT_GT(read.addressSpaceInUse, 0U);
            EXPECT_LT(read.addressSpaceInUse, *read.addressSpace);
        } else if (limit.rlim_cur == RLIM_INFINITY) {
            EXPECT_FALSE(read.addressSpace.has_value());
        }
    } else if (limit.rlim_cur == RLIM_INFINITY) {
        EXPECT_FALSE(read.addressSpace.has_value());
    }
}

// Limits that a test changes between two reads, and how often they were read.
struct ChangingLimits {
    static inline MemoryLimits limits;
    static inline int reads = 0;
    static MemoryLimits read(std::uint64_t) noexcept {
        ++reads;
        return limits;
    }
};

// The budget read from ChangingLimits as it would be from the system; what a test took is given
// back and no budget is left when it ends.
class ReadAgain : public testing::Test {
protected:
    void SetUp() override {
        ChangingLimits::limits = MemoryLimits{};
        ChangingLimits::reads = 0;
        platform::armMemoryBudgetWith(ChangingLimits::read);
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

TEST_F(ReadAgain, ShortRunsReadNothingAndLongerOnesReadEachTimeTheBlocksDouble) {
    ASSERT_TRUE(take(512 * 1024));
    ASSERT_TRUE(take(512 * 1024));
    EXPECT_EQ(ChangingLimits::reads, 0);
    ASSERT_TRUE(take(4096)); // 1 MiB + 4096: read, next past twice that
    EXPECT_EQ(ChangingLimits::reads, 1);
    ASSERT_TRUE(take(1 * MiB + 4096));
    EXPECT_EQ(ChangingLimits::reads, 1);
    ASSERT_TRUE(take(1));
    EXPECT_EQ(ChangingLimits::reads, 2);
    // Blocks given back and taken again below the point read last read nothing.
    platform::returnBudget(taken_);
    taken_ = 0;
    ASSERT_TRUE(take(4 * MiB));
    EXPECT_EQ(ChangingLimits::reads, 2);
    // A power that could not fit is looked at against a fresh reading too.
    ChangingLimits::limits.cgroup = 64 * MiB;
    EXPECT_FALSE(platform::budgetCouldHold(100 * MiB));
    EXPECT_EQ(ChangingLimits::reads, 3);
}

TEST_F(ReadAgain, APowerIsRefusedWhereOthersTookTheRoomSinceTheLastReading) {
    ChangingLimits::limits.cgroup = 64 * MiB;
    ASSERT_TRUE(take(2 * MiB));
    ASSERT_EQ(ChangingLimits::reads, 1);
    // 2^(32 * 4400000), some 17.6 MB, would fit in what was read; others have taken it since.
    ChangingLimits::limits.cgroup = 10 * MiB;
    const BigInt base(std::uint64_t{1} << 32);
    EXPECT_THROW(static_cast<void>(base.power(4400000)), OutOfMemoryError);
    EXPECT_EQ(ChangingLimits::reads, 2);
}

// 400 MiB taken under a limit that leaves 1 GiB: the reading leaves some 612 MiB of room, so the
// next comes once the blocks grow by a quarter of it (153 MiB), well before they double.
TEST_F(ReadAgain, GrowingByMoreThanAQuarterOfTheRoomLeftReadsAgainBeforeTheBlocksDouble) {
    ChangingLimits::limits.cgroup = 1024 * MiB;
    ASSERT_TRUE(take(400 * MiB));
    ASSERT_EQ(ChangingLimits::reads, 1);
    ChangingLimits::limits.cgroup = 524 * MiB; // others took 500 MiB
    EXPECT_TRUE(take(150 * MiB));              // within the quarter: not read yet
    EXPECT_EQ(ChangingLimits::reads, 1);
    EXPECT_FALSE(take(10 * MiB));
    EXPECT_EQ(ChangingLimits::reads, 2);
}

// 88 MiB taken under a limit of 100 MiB: the budget leaves 3.6 MiB, and the next megabyte is read
// before it is had.
TEST_F(ReadAgain, WhereTheRoomHasClosedInAMegabytesGrowthIsReadFirst) {
    ChangingLimits::limits.cgroup = 100 * MiB;
    ASSERT_TRUE(take(88 * MiB));
    ASSERT_EQ(ChangingLimits::reads, 1);
    ChangingLimits::limits.cgroup = 90 * MiB; // others took 10 MiB
    EXPECT_TRUE(take(1 * MiB));
    EXPECT_FALSE(take(1));
    EXPECT_EQ(ChangingLimits::reads, 2);
}

// Which limit others take memory under or give it back to.
struct Source {
    const char* name;
    std::optional<std::uint64_t> MemoryLimits::*room;
};

void PrintTo(const Source& source, std::ostream* os) {
    *os << source.name;
}

class OthersBetweenReads : public ReadAgain, public testing::WithParamInterface<Source> {
protected:
    void leave(std::uint64_t room) { ChangingLimits::limits.*GetParam().room = room; }
};

TEST_P(OthersBetweenReads, MemoryTakenByOthersRefusesTheNextGrowth) {
    leave(100 * MiB);
    ASSERT_TRUE(take(10 * MiB));
    ASSERT_EQ(ChangingLimits::reads, 1);
    // Others take 80 MiB: the blocks still grow up to the next reading, not beyond.
    leave(20 * MiB);
    EXPECT_TRUE(take(10 * MiB));
    EXPECT_FALSE(take(1 * MiB));
    EXPECT_EQ(ChangingLimits::reads, 2);
    EXPECT_FALSE(take(1));
}

TEST_P(OthersBetweenReads, MemoryGivenBackByOthersLetsTheBlocksGrowFurther) {
    leave(32 * MiB);
    ASSERT_TRUE(take(10 * MiB));
    EXPECT_FALSE(take(20 * MiB)); // read again at 30 MiB: the same room
    // Others give 992 MiB back: seen once the blocks pass twice the 30 MiB of the last reading.
    leave(1024 * MiB);
    EXPECT_FALSE(take(20 * MiB));
    EXPECT_TRUE(take(55 * MiB));
    EXPECT_EQ(ChangingLimits::reads, 3);
}

INSTANTIATE_TEST_SUITE_P(Memory, OthersBetweenReads,
                         testing::Values(Source{"cgroup", &MemoryLimits::cgroup},
                                         Source{"machine", &MemoryLimits::machine}),
                         [](const testing::TestParamInfo<Source>& source) {
                             return std::string(source.param.name);
                         });

} // namespace
} // namespace phi
