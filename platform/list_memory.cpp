// The list's memory as anonymous mappings, grown by remapping so that its contents are never
// copied (on Linux); elsewhere the C heap.
#include "platform/list_memory.hpp"

#include <cstdlib>

#if defined(__linux__)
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

#if defined(__linux__)

namespace {

// Huge pages cut the page faults of a long list by a factor of 512; smaller blocks keep
// ordinary pages so that a short list costs a few kilobytes, not two megabytes.
constexpr std::size_t hugePageThreshold = std::size_t{2} << 20;

void preferHugePages(void* block, std::size_t bytes) noexcept {
    if (bytes >= hugePageThreshold) {
        static_cast<void>(madvise(block, bytes, MADV_HUGEPAGE)); // only advice: failure is harmless
    }
}

} // namespace

void* acquireListMemory(std::size_t bytes) noexcept {
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        return nullptr;
    }
    preferHugePages(block, bytes);
    return block;
}

void* growListMemory(void* block, std::size_t oldBytes, std::size_t newBytes) noexcept {
    void* grown = mremap(block, oldBytes, newBytes, MREMAP_MAYMOVE);
    if (grown == MAP_FAILED) {
        return nullptr;
    }
    preferHugePages(grown, newBytes);
    return grown;
}

void releaseListMemory(void* block, std::size_t bytes) noexcept {
    if (block != nullptr) {
        munmap(block, bytes);
    }
}

#else

void* acquireListMemory(std::size_t bytes) noexcept {
    return std::calloc(bytes, 1);
}

void* growListMemory(void* block, std::size_t, std::size_t newBytes) noexcept {
    return std::realloc(block, newBytes);
}

void releaseListMemory(void* block, std::size_t) noexcept {
    std::free(block);
}

#endif

} // namespace phi
