// The processors this process may use, and threads with small stacks that run one task each.
#pragma once

namespace phi::platform {

/// How many processors this process may run on (its affinity mask); at least 1.
unsigned usableProcessors() noexcept;

/// Whether the process runs under an address-space limit (RLIMIT_AS). Threads' stacks and their
/// heaps take address space that the memory budget of the list does not see, so under such a
/// limit only the calling thread scans: what fits on one thread must keep fitting.
bool addressSpaceLimited() noexcept;

/// How many times more work than on Linux a share handed to another thread needs here before the
/// thread pays for itself: 1 on POSIX systems; 4 on Windows, where starting a thread and waiting
/// for one cost far more (under Wine a thread's start and join take some 870 us against 60 us).
unsigned threadCostFactor() noexcept;

/// Gives the calling thread a table of file descriptors of its own, a copy of the one it shared,
/// where the system has one per thread (Linux): the system then finds this thread's descriptors
/// without counting references, as it must in a table that running threads share (a write of
/// 16384 bytes to /dev/null cost some 40 % more with one other thread alive). For a thread that
/// writes while others compute and open nothing; the others keep the shared table. Where it is
/// refused or not had, nothing changes.
void ownDescriptorTable() noexcept;

/// The work a thread runs; it must not throw.
using WorkerTask = void (*)(void* context) noexcept;

/// The most threads runOnWorkerThreads starts besides the calling one.
inline constexpr unsigned largestWorkerCount = 255;

/// Runs task(context) on the calling thread and on up to `wanted` - 1 more threads (at most
/// largestWorkerCount), each with a small stack, and returns once every run has returned. A thread
/// the system refuses (a thread or address-space limit) is not started: fewer threads run, never
/// none. Returns how many threads ran the task, the calling one included.
unsigned runOnWorkerThreads(unsigned wanted, WorkerTask task, void* context) noexcept;

} // namespace phi::platform
