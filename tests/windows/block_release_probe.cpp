// Test program: whether phi.exe's big blocks go back to the system the moment they are freed:
// the big integers' (mapped by the program itself), the list's (the C runtime's calloc and
// realloc, on its heap) and a plain malloc of the same sizes. For each it prints whether the
// block's pages are committed while it is held and after it is freed (VirtualQuery); it ends
// with status 1 if any page of a freed block is still committed.
#include "platform/memory/list_memory.hpp"
#include "platform/memory/number_memory.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

// Whether any page of the `bytes` at `block` is committed: still the process's to keep.
bool committed(const unsigned char* block, std::size_t bytes) {
    for (std::size_t at = 0; at < bytes; at += 4096) {
        MEMORY_BASIC_INFORMATION region{};
        if (VirtualQuery(block + at, &region, sizeof region) != 0 && region.State == MEM_COMMIT) {
            return true;
        }
    }
    return false;
}

struct Kind {
    const char* name;
    void* (*take)(std::size_t bytes);
    void (*free)(void* block, std::size_t bytes);
};

void* numberTake(std::size_t bytes) {
    return phi::acquireNumberMemory(bytes);
}
void numberFree(void* block, std::size_t bytes) {
    phi::releaseNumberMemory(block, bytes);
}
// The list's block grows by realloc from half its size, as the list does.
void* listTake(std::size_t bytes) {
    void* half = phi::acquireListMemory(bytes / 2);
    return half != nullptr ? phi::growListMemory(half, bytes / 2, bytes) : nullptr;
}
void listFree(void* block, std::size_t bytes) {
    phi::releaseListMemory(block, bytes);
}
void* heapTake(std::size_t bytes) {
    return std::malloc(bytes);
}
void heapFree(void* block, std::size_t /*bytes*/) {
    std::free(block);
}

} // namespace

int main() {
    const Kind kinds[] = {{"big integers' block", numberTake, numberFree},
                          {"list's block", listTake, listFree},
                          {"malloc's block", heapTake, heapFree}};
    int status = 0;
    for (const Kind& kind : kinds) {
        for (const std::size_t mebibytes : {1U, 8U, 64U}) {
            const std::size_t bytes = std::size_t{mebibytes} << 20;
            auto* block = static_cast<unsigned char*>(kind.take(bytes));
            if (block == nullptr) {
                std::printf("%s of %zu MiB: refused\n", kind.name, std::size_t{mebibytes});
                status = 1;
                continue;
            }
            std::memset(block, 0x5A, bytes);
            // Its pages but the first and the last, which a heap may share with other blocks.
            const bool held = committed(block + 4096, bytes - 8192);
            kind.free(block, bytes);
            const bool kept = committed(block + 4096, bytes - 8192);
            std::printf("%s of %zu MiB: %s while held, %s after free\n", kind.name,
                        std::size_t{mebibytes}, held ? "committed" : "NOT committed",
                        kept ? "STILL COMMITTED" : "returned");
            if (!held || kept) {
                status = 1;
            }
        }
    }
    return status;
}
