// Linked with the fault injection: obtains memory once through the function its argument names
// and says whether it got it, so that the sweep can confirm every allocation route is counted.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::size_t pageSize = 4096;

// Every block passes through here, so that the compiler cannot drop an allocation it sees freed.
void* volatile sink = nullptr;

void* kept(void* block) {
    sink = block;
    return sink;
}

// Each route obtains memory once (the block or mapping being resized is obtained before the
// injection is armed for it, see main), releases it, and says whether it was granted.
bool obtain(std::string_view route, void* existingBlock, void* existingMapping) {
    if (route == "malloc") {
        void* block = kept(std::malloc(100));
        std::free(block);
        return block != nullptr;
    }
    if (route == "calloc") {
        void* block = kept(std::calloc(10, 10));
        std::free(block);
        return block != nullptr;
    }
    if (route == "realloc") {
        void* block = kept(std::realloc(existingBlock, 1 << 20));
        std::free(block != nullptr ? block : existingBlock);
        return block != nullptr;
    }
    if (route == "aligned_alloc") {
        void* block = kept(std::aligned_alloc(64, 128));
        std::free(block);
        return block != nullptr;
    }
    if (route == "posix_memalign") {
        void* block = nullptr;
        const bool granted = posix_memalign(&block, 64, 128) == 0;
        std::free(block);
        return granted;
    }
    if (route == "memalign") {
        void* block = kept(memalign(64, 128));
        std::free(block);
        return block != nullptr;
    }
    if (route == "operator_new") {
        try {
            delete[] static_cast<char*>(kept(new char[100]));
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    if (route == "operator_new_nothrow") {
        char* block = static_cast<char*>(kept(new (std::nothrow) char[100]));
        delete[] block;
        return block != nullptr;
    }
    if (route == "operator_new_aligned") {
        try {
            ::operator delete (kept(::operator new (128, std::align_val_t{64})),
                               std::align_val_t{64});
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    if (route == "mmap") {
        void* mapped =
            mmap(nullptr, pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) {
            return false;
        }
        munmap(mapped, pageSize);
        return true;
    }
    if (route == "mremap") {
        void* moved = mremap(existingMapping, pageSize, 64 * pageSize, MREMAP_MAYMOVE);
        munmap(moved != MAP_FAILED ? moved : existingMapping,
               moved != MAP_FAILED ? 64 * pageSize : pageSize);
        return moved != MAP_FAILED;
    }
    std::abort();
}

void say(const char* text) {
    if (write(STDOUT_FILENO, text, std::strlen(text)) < 0) {
        std::abort();
    }
}

} // namespace

// Usage: injection_probe ROUTE. The route's own allocation is the third one counted: the first
// two are the block and the mapping that the resizing routes start from, made for every route.
int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    void* existingBlock = std::malloc(16);
    void* existingMapping =
        mmap(nullptr, pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (existingBlock == nullptr || existingMapping == MAP_FAILED) {
        say("set-up refused\n");
        return 1;
    }
    const std::string_view route = argv[1];
    const bool granted = obtain(route, existingBlock, existingMapping);
    if (route != "realloc") {
        std::free(existingBlock);
    }
    if (route != "mremap") {
        munmap(existingMapping, pageSize);
    }
    say(granted ? "granted\n" : "refused\n");
    return 0;
}
