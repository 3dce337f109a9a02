// Reading what bounds the process's memory: its address-space limit, what its cgroups and the
// machine leave for it.
#pragma once

#include "platform/memory/memory_budget.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace phi::platform {

/// The limits as the system reports them now. `blockBytes` is what the big blocks take; it
/// stands for the process's own memory where that cannot be read.
MemoryLimits readMemoryLimits(std::uint64_t blockBytes) noexcept;

/// The least room the memory limits on the path of the process's own cgroups leave for it,
/// given the text of /proc/self/cgroup and the folder where the cgroup file systems are mounted:
/// at each level that sets a limit (memory.max of cgroup v2, memory.limit_in_bytes of the v1
/// memory controller, of the cgroup itself and of every ancestor), the limit less what the level
/// uses (memory.current, memory.usage_in_bytes) beyond the process's own `ownBytes` and the
/// inactive page cache of its memory.stat; the whole limit where the usage cannot be read.
/// Absent when no level sets a limit.
std::optional<std::uint64_t> cgroupMemoryRoom(std::string_view ownCgroups,
                                              std::string_view mountFolder,
                                              std::uint64_t ownBytes) noexcept;

#if !defined(_WIN32)
/// The room the machine leaves for the process: the memory available and the free swap of
/// `memoryFile` (in the form of /proc/meminfo) with the process's own `ownBytes`, never more
/// than `ramAndSwap`, the installed memory plus swap space; `ramAndSwap` itself when the file
/// cannot be read or lacks either figure.
std::optional<std::uint64_t> machineMemoryRoom(const char* memoryFile,
                                               std::optional<std::uint64_t> ramAndSwap,
                                               std::uint64_t ownBytes) noexcept;

#endif

/// For tests: the machine's memory plus swap that readMemoryLimits reports from now on.
void fakeRamAndSwap(std::uint64_t bytes) noexcept;

#if !defined(_WIN32)
/// For tests: the file that readMemoryLimits reads in place of /proc/meminfo from now on.
void fakeMachineMemoryFile(const char* path) noexcept;
#endif

} // namespace phi::platform
