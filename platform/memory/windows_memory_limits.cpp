// The memory limits on Windows: none that the budget needs. Windows commits memory when it is
// allocated and refuses an allocation beyond the commit limit (memory plus page file) there and
// then, so nothing is granted that the system cannot keep, and there is no OOM kill to forestall.
#include "platform/memory/memory_limits.hpp"

#include <atomic>

namespace phi::platform {

namespace {

std::atomic<std::uint64_t> fakedRamAndSwap{0};

} // namespace

MemoryLimits readMemoryLimits(std::uint64_t) noexcept {
    MemoryLimits limits;
    if (const std::uint64_t faked = fakedRamAndSwap.load(std::memory_order_relaxed); faked != 0) {
        limits.machine = faked;
    }
    return limits;
}

std::optional<std::uint64_t> cgroupMemoryRoom(std::string_view, std::string_view,
                                              std::uint64_t) noexcept {
    return std::nullopt;
}

void fakeRamAndSwap(std::uint64_t bytes) noexcept {
    fakedRamAndSwap.store(bytes, std::memory_order_relaxed);
}

} // namespace phi::platform
