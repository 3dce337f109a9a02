// The budget's arithmetic and its thread-safe accounting.
#include "platform/memory/memory_budget.hpp"

#include "platform/memory/memory_limits.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
#include <thread>

namespace phi::platform {

namespace {

constexpr std::uint64_t unlimited = std::numeric_limits<std::uint64_t>::max();

// Every thread's blocks count against one total. The budget changes only when the limits are
// read again.
std::atomic<std::uint64_t> budgetBytes{unlimited};
std::atomic<std::uint64_t> takenBytes{0};
std::atomic<std::uint64_t> mostTakenBytes{0};

void noteTaken(std::uint64_t total) noexcept {
    std::uint64_t most = mostTakenBytes.load(std::memory_order_relaxed);
    while (total > most &&
           !mostTakenBytes.compare_exchange_weak(most, total, std::memory_order_relaxed)) {
    }
}

// Reading the limits costs some sixty microseconds of system calls (up to half a millisecond on
// a deep cgroup v1 path, with its memory.stat), a fifth of a short run, so an armed budget reads
// them only when the blocks first reach a size at which a limit could matter (no process lives
// in less memory than that), and then again before the blocks grow far enough that others could
// meanwhile have taken what is left: past twice the size at the last reading, or past a quarter
// of the room that reading left, whichever comes first (at least a megabyte further). Memory
// others take while the blocks grow by less than that is what the headroom must cover; and as
// the room closes in, readings come closer together, so a run reads them a few dozen times at
// most (a quarter of the room each time: some 25 readings from 1 GiB of room to a megabyte).
constexpr std::uint64_t limitsMatterAbove = std::uint64_t{1} << 20;
constexpr std::uint64_t roomShareBeforeReading = 4; // a quarter
std::atomic<std::uint64_t> readAbove{unlimited};    // unlimited: nothing to read
std::atomic<bool> configured{false};                // armed or installed once
std::atomic<bool> reading{false};                   // held by the one thread reading the limits
std::atomic<MemoryLimits (*)(std::uint64_t) noexcept> limitsReader{readMemoryLimits};

// The size of the blocks past which the limits are read again, after a reading at `bytes` that
// set `budget`.
std::uint64_t nextReadingAbove(std::uint64_t bytes, std::uint64_t budget) noexcept {
    const std::uint64_t doubled = bytes > unlimited / 2 ? unlimited : 2 * bytes;
    const std::uint64_t room = budget > bytes ? budget - bytes : 0;
    const std::uint64_t step = std::max(room / roomShareBeforeReading, limitsMatterAbove);
    return std::min(doubled, bytes > unlimited - step ? unlimited : bytes + step);
}

// Reads the limits when the blocks would pass `bytes`; the next reading is then due past what
// the blocks will have grown to: `bytes`, or `heldBytes` where only a question was asked
// (budgetHasRoomFor, budgetCouldHold), which grows nothing: were the next reading put off as if
// the blocks had grown, they could grow that far unseen.
void readLimitsFor(std::uint64_t bytes, std::uint64_t heldBytes) noexcept {
    if (bytes <= readAbove.load(std::memory_order_acquire)) {
        return;
    }
    // One thread reads; the others wait for the budget it sets, which may refuse them too.
    bool idle = false;
    while (!reading.compare_exchange_weak(idle, true, std::memory_order_acquire)) {
        idle = false;
        std::this_thread::yield();
    }
    if (bytes > readAbove.load(std::memory_order_relaxed)) {
        const std::uint64_t taken = takenBytes.load(std::memory_order_relaxed);
        MemoryLimits limits = limitsReader.load(std::memory_order_relaxed)(taken);
        // The address space in use holds the blocks taken so far, which the budget counts itself.
        limits.addressSpaceInUse -= std::min(limits.addressSpaceInUse, taken);
        const std::uint64_t budget = budgetFor(limits).value_or(unlimited);
        budgetBytes.store(budget, std::memory_order_relaxed);
        const std::uint64_t grown = std::max(std::min(bytes, heldBytes), limitsMatterAbove);
        readAbove.store(nextReadingAbove(grown, budget), std::memory_order_release);
    }
    reading.store(false, std::memory_order_release);
}

// Memory that is granted but cannot be kept ends the run by the kernel's OOM kill, so below a
// cgroup's limit or the machine's memory the rest of the process needs room too, beyond the
// blocks: code, stacks and small blocks, the C library's heap of each worker thread, and the
// kernel's own charges. Measured in a cgroup, that is up to 1.4 MiB on one or two threads and up
// to 5.6 MiB on fifteen; the fixed part covers it with room for the kernel's buffers and for
// some growth of others between two reads. The share covers the page tables of the blocks
// (1/512 of them with 4 KiB pages; 1.4 MiB were seen beside 590 MB of a power) twice over. An
// address-space limit needs none: the kernel refuses the mapping itself, exactly at the limit,
// so the budget leaves it all that is not mapped yet.
constexpr std::uint64_t fixedHeadroom = std::uint64_t{8} << 20;
constexpr std::uint64_t headroomShare = 256; // 1/256 of the room

std::uint64_t afterHeadroom(std::uint64_t room) noexcept {
    const std::uint64_t headroom = fixedHeadroom + room / headroomShare;
    return room > headroom ? room - headroom : 0;
}

} // namespace

std::optional<std::uint64_t> budgetFor(const MemoryLimits& limits) noexcept {
    std::optional<std::uint64_t> room;
    const auto bound = [&](std::uint64_t value) { room = room ? std::min(*room, value) : value; };
    if (limits.addressSpace) {
        const std::uint64_t limit = *limits.addressSpace;
        bound(limit > limits.addressSpaceInUse ? limit - limits.addressSpaceInUse : 0);
    }
    if (limits.cgroup) {
        bound(afterHeadroom(*limits.cgroup));
    }
    if (limits.machine) {
        bound(afterHeadroom(*limits.machine));
    }
    return room;
}

void armMemoryBudget() noexcept {
    bool unarmed = false;
    if (configured.compare_exchange_strong(unarmed, true, std::memory_order_acq_rel)) {
        readAbove.store(limitsMatterAbove, std::memory_order_release);
    }
}

void armMemoryBudgetWith(MemoryLimits (*readLimits)(std::uint64_t) noexcept) noexcept {
    configured.store(true, std::memory_order_relaxed);
    limitsReader.store(readLimits != nullptr ? readLimits : readMemoryLimits,
                       std::memory_order_relaxed);
    budgetBytes.store(unlimited, std::memory_order_relaxed);
    readAbove.store(limitsMatterAbove, std::memory_order_release);
}

void installMemoryBudget(const MemoryLimits& limits) noexcept {
    configured.store(true, std::memory_order_relaxed);
    budgetBytes.store(budgetFor(limits).value_or(unlimited), std::memory_order_relaxed);
    readAbove.store(unlimited, std::memory_order_release);
}

std::uint64_t takeBudgetUpTo(std::uint64_t least, std::uint64_t most) noexcept {
    std::uint64_t taken = takenBytes.load(std::memory_order_relaxed);
    readLimitsFor(taken + most, unlimited);
    const std::uint64_t budget = budgetBytes.load(std::memory_order_relaxed);
    for (;;) {
        const std::uint64_t left = budget > taken ? budget - taken : 0;
        if (left < least) {
            return 0;
        }
        const std::uint64_t granted = std::min(most, left);
        if (takenBytes.compare_exchange_weak(taken, taken + granted, std::memory_order_relaxed)) {
            noteTaken(taken + granted);
            return granted;
        }
    }
}

bool takeBudget(std::uint64_t bytes) noexcept {
    return bytes == 0 || takeBudgetUpTo(bytes, bytes) == bytes;
}

void returnBudget(std::uint64_t bytes) noexcept {
    takenBytes.fetch_sub(bytes, std::memory_order_relaxed);
}

std::uint64_t budgetTaken() noexcept {
    return takenBytes.load(std::memory_order_relaxed);
}

std::uint64_t mostBudgetTaken() noexcept {
    return mostTakenBytes.load(std::memory_order_relaxed);
}

bool budgetHasRoomFor(std::uint64_t bytes) noexcept {
    const std::uint64_t taken = takenBytes.load(std::memory_order_relaxed);
    const std::uint64_t total = taken > unlimited - bytes ? unlimited : taken + bytes;
    readLimitsFor(total, taken);
    return total <= budgetBytes.load(std::memory_order_relaxed);
}

bool budgetCouldHold(std::uint64_t bytes) noexcept {
    readLimitsFor(bytes, takenBytes.load(std::memory_order_relaxed));
    return bytes <= budgetBytes.load(std::memory_order_relaxed);
}

} // namespace phi::platform
