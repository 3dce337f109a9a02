// Reading what bounds the process's memory: its address-space limit, the memory limits of its
// cgroup, the machine's memory and swap.
#pragma once

#include "platform/memory_budget.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace phi::platform {

/// The limits as the system reports them now.
MemoryLimits readMemoryLimits() noexcept;

/// The least memory limit on the path of the process's own cgroups, given the text of
/// /proc/self/cgroup and the folder where the cgroup file systems are mounted: memory.max of
/// cgroup v2 and memory.limit_in_bytes of the v1 memory controller, of the cgroup itself and of
/// every ancestor. Absent when none of them sets a limit.
std::optional<std::uint64_t> cgroupMemoryLimit(std::string_view ownCgroups,
                                               std::string_view mountFolder) noexcept;

/// For tests: the machine's memory plus swap that readMemoryLimits reports from now on.
void fakeRamAndSwap(std::uint64_t bytes) noexcept;

} // namespace phi::platform
