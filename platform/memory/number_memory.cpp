// The big integers' memory: big blocks as mappings of their own (anonymous mappings on POSIX
// systems, VirtualAlloc on Windows), the rest from the C heap.
#include "platform/memory/number_memory.hpp"

#include "platform/memory/list_memory.hpp"
#include "platform/memory/memory_budget.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/mman.h>
#endif

// ThreadSanitizer does not follow memory that mremap moves (see list_memory.cpp): its builds
// move a block by copying it.
#if defined(__linux__) && !defined(__SANITIZE_THREAD__)
#define PHI_NUMBER_MEMORY_REMAPPED 1
#endif

namespace phi {

namespace {

bool mapped(std::size_t bytes) noexcept {
    return bytes >= mappedNumberBytes;
}

std::size_t wholePages(std::size_t bytes) noexcept {
    static const std::size_t pageBytes = listMemoryPageBytes();
    return (bytes + pageBytes - 1) / pageBytes * pageBytes;
}

void* mapBlock(std::size_t bytes) noexcept {
#if defined(_WIN32)
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
#else
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
#endif
}

void unmapBlock(void* block, std::size_t bytes) noexcept {
#if defined(_WIN32)
    static_cast<void>(bytes);
    VirtualFree(block, 0, MEM_RELEASE);
#else
    munmap(block, bytes);
#endif
}

// The block from the system alone, nothing counted.
void* obtain(std::size_t bytes) noexcept {
    return mapped(bytes) ? mapBlock(wholePages(bytes)) : std::malloc(bytes);
}

void giveBack(void* block, std::size_t bytes) noexcept {
    if (mapped(bytes)) {
        unmapBlock(block, wholePages(bytes));
    } else {
        std::free(block);
    }
}

// Whether resizing holds the old block and the new one at once: a block that changes from the
// heap to a mapping or back, or a mapping that cannot be remapped, is copied.
bool movesByCopy(std::size_t oldBytes, std::size_t newBytes) noexcept {
#if defined(PHI_NUMBER_MEMORY_REMAPPED)
    return mapped(oldBytes) != mapped(newBytes);
#else
    return mapped(oldBytes) || mapped(newBytes);
#endif
}

// The block resized by the system; nullptr when it refuses, and then the block is untouched.
void* resizeAsIs(void* block, std::size_t oldBytes, std::size_t newBytes) noexcept {
    if (!movesByCopy(oldBytes, newBytes)) {
        if (!mapped(oldBytes)) {
            return std::realloc(block, newBytes);
        }
#if defined(PHI_NUMBER_MEMORY_REMAPPED)
        void* moved = mremap(block, wholePages(oldBytes), wholePages(newBytes), MREMAP_MAYMOVE);
        return moved == MAP_FAILED ? nullptr : moved;
#endif
    }
    void* fresh = obtain(newBytes);
    if (fresh != nullptr) {
        std::memcpy(fresh, block, std::min(oldBytes, newBytes));
        giveBack(block, oldBytes);
    }
    return fresh;
}

} // namespace

std::size_t countedNumberBytes(std::size_t bytes) noexcept {
    return mapped(bytes) ? wholePages(bytes) : bytes;
}

void* acquireNumberMemory(std::size_t bytes) noexcept {
    const std::size_t counted = countedNumberBytes(bytes);
    if (!platform::takeBudget(counted)) {
        return nullptr;
    }
    void* block = obtain(bytes);
    if (block == nullptr) {
        platform::returnBudget(counted);
    }
    return block;
}

void* resizeNumberMemory(void* block, std::size_t oldBytes, std::size_t newBytes) noexcept {
    const std::size_t oldCount = countedNumberBytes(oldBytes);
    const std::size_t newCount = countedNumberBytes(newBytes);
    // While a block moves by copying, both are held: the budget counts both.
    const std::size_t extra = movesByCopy(oldBytes, newBytes) ? newCount
                              : newCount > oldCount           ? newCount - oldCount
                                                              : 0;
    if (!platform::takeBudget(extra)) {
        return nullptr;
    }
    void* resized = resizeAsIs(block, oldBytes, newBytes);
    if (resized == nullptr) {
        platform::returnBudget(extra);
        return nullptr;
    }
    const std::size_t heldBefore = oldCount + extra;
    platform::returnBudget(heldBefore - newCount);
    return resized;
}

void readyNumberPages(void* block, std::size_t bytes) noexcept {
#if defined(MADV_POPULATE_WRITE)
    if (mapped(bytes)) {
        // A mapping starts on a page, and the kernel takes the length up to whole pages.
        static_cast<void>(madvise(block, bytes, MADV_POPULATE_WRITE));
    }
#else
    static_cast<void>(block);
    static_cast<void>(bytes);
#endif
}

void releaseNumberMemory(void* block, std::size_t bytes) noexcept {
    if (block != nullptr) {
        giveBack(block, bytes);
        platform::returnBudget(countedNumberBytes(bytes));
    }
}

} // namespace phi
