// Worker threads on Windows: CRT threads with small stacks; the process affinity mask.
#include "platform/worker_threads.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include <process.h>
#include <windows.h>

namespace phi::platform {

namespace {

// A worker needs a few tens of kilobytes (the vector kernel's batch, an exception in flight).
constexpr unsigned workerStackBytes = 256U << 10;

struct Start {
    WorkerTask task;
    void* context;
};

unsigned __stdcall runStart(void* start) {
    const auto* what = static_cast<const Start*>(start);
    what->task(what->context);
    return 0;
}

} // namespace

unsigned usableProcessors() noexcept {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0 && process != 0) {
        return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
    }
    return 1;
}

bool addressSpaceLimited() noexcept {
    return false; // Windows sets no limit of this kind on a process's address space
}

unsigned threadCostFactor() noexcept {
    return 4;
}

// Windows keeps one table of handles per process.
void ownDescriptorTable() noexcept {}

unsigned runOnWorkerThreads(unsigned wanted, WorkerTask task, void* context) noexcept {
    std::array<HANDLE, largestWorkerCount> threads;
    Start start{task, context};
    const unsigned extra = std::min(wanted > 0 ? wanted - 1 : 0U, largestWorkerCount);
    unsigned started = 0;
    for (; started < extra; ++started) {
        // _beginthreadex, not CreateThread, so that the C runtime readies the thread for itself.
        const std::uintptr_t thread = _beginthreadex(nullptr, workerStackBytes, runStart, &start,
                                                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        if (thread == 0) {
            break; // the system's limit: the threads started so far share the work
        }
        threads[started] = reinterpret_cast<HANDLE>(thread);
    }
    task(context);
    for (unsigned i = 0; i < started; ++i) {
        WaitForSingleObject(threads[i], INFINITE);
        CloseHandle(threads[i]);
    }
    return started + 1;
}

} // namespace phi::platform
