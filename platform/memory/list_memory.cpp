// The list's memory as anonymous mappings, grown by remapping so that its contents are never
// copied (on Linux); elsewhere the C heap.
#include "platform/memory/list_memory.hpp"

#include "platform/memory/memory_budget.hpp"

#include <cstdint>
#include <cstdlib>

// ThreadSanitizer does not follow memory that mremap moves: a later mapping at the old addresses
// would look to it like memory shared between threads without order. Its builds take the C heap.
#if defined(__linux__) && !defined(__SANITIZE_THREAD__)
#define PHI_LIST_MEMORY_MAPPED 1
#include <sys/mman.h>
#endif
#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace phi {

std::size_t listMemoryPageBytes() noexcept {
#if defined(_WIN32)
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    return system.dwPageSize;
#else
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
}

namespace {

// The memory of one block: the budget's share first, then the system's; a refusal of either
// leaves the other as it was.
template <typename Obtain> void* withBudget(std::size_t bytes, Obtain&& obtain) noexcept {
    if (!platform::takeBudget(bytes)) {
        return nullptr;
    }
    void* block = obtain();
    if (block == nullptr) {
        platform::returnBudget(bytes);
    }
    return block;
}

} // namespace

std::size_t affordableListBytes(std::size_t oldBytes, std::size_t neededBytes,
                                std::size_t wantedBytes) noexcept {
    const std::uint64_t least = neededBytes - oldBytes;
    const std::uint64_t most = wantedBytes - oldBytes;
    const std::uint64_t granted = platform::takeBudgetUpTo(least, most);
    if (granted == 0) {
        return 0;
    }
    platform::returnBudget(granted); // a probe only: the block takes its share when it grows
    const std::size_t bytes = oldBytes + static_cast<std::size_t>(granted);
    const std::size_t pageBytes = listMemoryPageBytes();
    const std::size_t wholePages = bytes / pageBytes * pageBytes;
    return wholePages >= neededBytes ? wholePages : 0;
}

#if defined(PHI_LIST_MEMORY_MAPPED)

// The blocks take no MADV_HUGEPAGE advice: on a virtual machine the first touch of 256 MiB
// advised so took from 15 ms to 0.96 s from one run to the next, against a steady 0.15 s on
// ordinary pages (on one processor the line of 2147483647 to /dev/null took 1.45 s advised
// against 1.08 s not). Where the system hands out huge pages unasked, these blocks get them too.

void* acquireListMemory(std::size_t bytes) noexcept {
    return withBudget(bytes, [&]() -> void* {
        void* block =
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return block == MAP_FAILED ? nullptr : block;
    });
}

void* growListMemory(void* block, std::size_t oldBytes, std::size_t newBytes) noexcept {
    return withBudget(newBytes - oldBytes, [&]() -> void* {
        void* grown = mremap(block, oldBytes, newBytes, MREMAP_MAYMOVE);
        return grown == MAP_FAILED ? nullptr : grown;
    });
}

void releaseListMemory(void* block, std::size_t bytes) noexcept {
    if (block != nullptr) {
        munmap(block, bytes);
        platform::returnBudget(bytes);
    }
}

// One call for all the pages, where one fault each took some 0.15 s of the 256 MiB sieved on one
// thread. Refused (a kernel before 5.14, an emulator), the sieve's writes fault as before.
void readyListPages(void* from, std::size_t bytes) noexcept {
#if defined(MADV_POPULATE_WRITE)
    if (bytes == 0) {
        return;
    }
    const std::uintptr_t page = listMemoryPageBytes();
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(from) & ~(page - 1);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(from) + bytes;
    static_cast<void>(madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE));
#else
    static_cast<void>(from);
    static_cast<void>(bytes);
#endif
}

// What the process frees as it ends, its parent waits for: 256 MiB of pages took some 45 ms
// there, while the threads that give them back during the line have little else to do.
void giveBackListPages(void* from, std::size_t bytes) noexcept {
    const std::uintptr_t page = listMemoryPageBytes();
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(from) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(from) + bytes) & ~(page - 1);
    if (first < end) {
        static_cast<void>(madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED));
    }
}

#else

void* acquireListMemory(std::size_t bytes) noexcept {
    return withBudget(bytes, [&] { return std::calloc(bytes, 1); });
}

void* growListMemory(void* block, std::size_t oldBytes, std::size_t newBytes) noexcept {
    return withBudget(newBytes - oldBytes, [&] { return std::realloc(block, newBytes); });
}

void releaseListMemory(void* block, std::size_t bytes) noexcept {
    if (block != nullptr) {
        std::free(block);
        platform::returnBudget(bytes);
    }
}

void readyListPages(void*, std::size_t) noexcept {}

void giveBackListPages(void*, std::size_t) noexcept {}

#endif

} // namespace phi
