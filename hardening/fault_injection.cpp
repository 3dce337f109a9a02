// Linked only into the fault-injection build of phi: makes the k-th allocation, the k-th write
// to standard output, or the k-th thread creation fail as the test driver asks, and tells the
// driver what it did. Every thread's allocations are counted, in the order they happen.
//
// Defining the allocation functions in the executable interposes them for every library of the
// process: operator new (libstdc++ takes its memory from malloc and aligned_alloc), the coprime
// list's growth (realloc, or mmap and mremap), GMP's memory functions (ours, over malloc), and
// anything else. Only calls made after this file's constructor ran are counted, so the C and C++
// runtimes' own start-up is left alone while the program's static objects are not.
//
// Settings come from the environment, read once at start:
//   PHI_INJECT_ALLOCATION=k           the k-th allocation fails
//   PHI_INJECT_ALLOCATION_ONWARD=1    and so does every later one
//   PHI_INJECT_WORKER_ALLOCATION=k    the k-th allocation made on a thread other than the first
//                                     one fails (counted apart from the allocations above)
//   PHI_INJECT_WORKER_ALLOCATION_ONWARD=1  and so does every later one
//   PHI_INJECT_WRITE=k                the k-th write to file descriptor 1 misbehaves...
//   PHI_INJECT_WRITE_KIND=eio|enospc|epipe|efbig|eagain|eintr|short-one|short-half
//                                     ...in this way
//   PHI_INJECT_WRITE_ONWARD=1         and so does every later one
//   PHI_INJECT_TERMINAL=1             file descriptor 1 claims to be a terminal
//   PHI_INJECT_THREAD=k               the k-th pthread_create fails with EAGAIN
//   PHI_INJECT_THREAD_ONWARD=1        and so does every later one
//   PHI_INJECT_REPORT_FD=n            where the report lines go
// Report lines: "allocation <k> failed", "worker allocation <k> failed", "thread <k> started",
// "thread <k> refused", "write <k> <asked> took <n>", "write <k> <asked> error <errno>", and at a
// normal process end "worker allocations <count>" and "end allocations <count> live <blocks>
// untracked <0|1>", where live counts the blocks and mappings obtained after start that were
// never released.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <dlfcn.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
void __libc_free(void* block);
}

namespace {

enum class WriteKind { none, eio, enospc, epipe, efbig, eagain, eintr, shortOne, shortHalf };

struct Settings {
    bool active = false;
    std::uint64_t failAllocation = 0; // 0: none
    bool allocationOnward = false;
    std::uint64_t failWrite = 0; // 0: none
    WriteKind writeKind = WriteKind::none;
    bool writeOnward = false;
    bool terminal = false;
    std::uint64_t failWorkerAllocation = 0; // 0: none
    bool workerAllocationOnward = false;
    std::uint64_t failThread = 0; // 0: none
    bool threadOnward = false;
    int reportFd = -1;
};

Settings settings;
std::uint64_t allocations = 0;
std::uint64_t workerAllocations = 0;
long firstThread = 0; // the thread that started the process
std::uint64_t writes = 0;
std::uint64_t threadsCreated = 0;

using ThreadCreation = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
ThreadCreation systemThreadCreation = nullptr;

// The counts and the table of live blocks are shared by every thread of the process. Spin
// locks, since a mutex of the C library may itself allocate or be interposed.
class SpinLock {
public:
    void lock() {
        while (held_.test_and_set(std::memory_order_acquire)) {
        }
    }
    void unlock() { held_.clear(std::memory_order_release); }

private:
    std::atomic_flag held_ = ATOMIC_FLAG_INIT;
};

constinit SpinLock countsLock;

// Every thread writes to the report, and the drivers make it a memfd, whose writes do not take
// the shared file offset atomically: two lines written at once can land at the same offset, and
// one of them is lost. So one line is written at a time.
constinit SpinLock reportLock;

// The blocks obtained since start and not yet released; few are alive at once.
constexpr std::size_t trackedLimit = 1 << 14;
void* liveBlocks[trackedLimit];
std::size_t liveCount = 0;
bool untracked = false;

std::uint64_t number(const char* text) {
    std::uint64_t value = 0;
    for (; text != nullptr && *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + static_cast<std::uint64_t>(*text - '0');
    }
    return value;
}

bool flag(const char* name) {
    const char* text = std::getenv(name);
    return text != nullptr && std::strcmp(text, "1") == 0;
}

WriteKind writeKind(const char* text) {
    if (text == nullptr) {
        return WriteKind::none;
    }
    const struct {
        const char* name;
        WriteKind kind;
    } kinds[] = {{"eio", WriteKind::eio},
                 {"enospc", WriteKind::enospc},
                 {"epipe", WriteKind::epipe},
                 {"efbig", WriteKind::efbig},
                 {"eagain", WriteKind::eagain},
                 {"eintr", WriteKind::eintr},
                 {"short-one", WriteKind::shortOne},
                 {"short-half", WriteKind::shortHalf}};
    for (const auto& entry : kinds) {
        if (std::strcmp(text, entry.name) == 0) {
            return entry.kind;
        }
    }
    return WriteKind::none;
}

// Report lines are formed on the stack and written with the raw system call, so reporting
// neither allocates nor passes through the write interposed below.
class ReportLine {
public:
    ReportLine& text(const char* piece) {
        while (*piece != '\0' && used_ < sizeof line_) {
            line_[used_++] = *piece++;
        }
        return *this;
    }
    ReportLine& value(std::uint64_t n) {
        char digits[20];
        std::size_t count = 0;
        do {
            digits[count++] = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n != 0);
        while (count > 0 && used_ < sizeof line_) {
            line_[used_++] = digits[--count];
        }
        return *this;
    }
    ~ReportLine() {
        if (settings.reportFd < 0 || used_ == sizeof line_) {
            return;
        }
        line_[used_++] = '\n';
        const std::lock_guard hold(reportLock);
        std::size_t done = 0;
        while (done < used_) {
            const long written = syscall(SYS_write, settings.reportFd, line_ + done, used_ - done);
            if (written <= 0) {
                return;
            }
            done += static_cast<std::size_t>(written);
        }
    }

private:
    char line_[160];
    std::size_t used_ = 0;
};

// True when this allocation is to fail; every allocation after start is counted.
bool allocationRefused() {
    if (!settings.active) {
        return false;
    }
    const bool onWorker = syscall(SYS_gettid) != firstThread;
    std::uint64_t count = 0;
    std::uint64_t workerCount = 0;
    {
        const std::lock_guard hold(countsLock);
        count = ++allocations;
        workerCount = onWorker ? ++workerAllocations : 0;
    }
    const bool refused = settings.failAllocation != 0 &&
                         (count == settings.failAllocation ||
                          (settings.allocationOnward && count > settings.failAllocation));
    if (refused) {
        ReportLine().text("allocation ").value(count).text(" failed");
    }
    const std::uint64_t worker = settings.failWorkerAllocation;
    const bool workerRefused =
        worker != 0 && workerCount != 0 &&
        (workerCount == worker || (settings.workerAllocationOnward && workerCount > worker));
    if (workerRefused) {
        ReportLine().text("worker allocation ").value(workerCount).text(" failed");
    }
    return refused || workerRefused;
}

// Set while the C library creates a thread: the blocks it takes then (the thread's TLS vector)
// stay in its cache of thread stacks after the thread ends, the C library's, not the program's.
thread_local bool creatingThread = false;

void track(void* block) {
    if (!settings.active || block == nullptr || creatingThread) {
        return;
    }
    const std::lock_guard hold(countsLock);
    if (liveCount == trackedLimit) {
        untracked = true;
        return;
    }
    liveBlocks[liveCount++] = block;
}

void untrack(void* block) {
    if (!settings.active || block == nullptr) {
        return;
    }
    const std::lock_guard hold(countsLock);
    for (std::size_t i = liveCount; i > 0; --i) {
        if (liveBlocks[i - 1] == block) {
            liveBlocks[i - 1] = liveBlocks[--liveCount];
            return;
        }
    }
    // Obtained before start: not ours to count.
}

void* refuse() {
    errno = ENOMEM;
    return nullptr;
}

__attribute__((constructor(101))) void start() {
    settings.failAllocation = number(std::getenv("PHI_INJECT_ALLOCATION"));
    settings.allocationOnward = flag("PHI_INJECT_ALLOCATION_ONWARD");
    settings.failWrite = number(std::getenv("PHI_INJECT_WRITE"));
    settings.writeKind = writeKind(std::getenv("PHI_INJECT_WRITE_KIND"));
    settings.writeOnward = flag("PHI_INJECT_WRITE_ONWARD");
    settings.terminal = flag("PHI_INJECT_TERMINAL");
    settings.failWorkerAllocation = number(std::getenv("PHI_INJECT_WORKER_ALLOCATION"));
    settings.workerAllocationOnward = flag("PHI_INJECT_WORKER_ALLOCATION_ONWARD");
    firstThread = syscall(SYS_gettid);
    settings.failThread = number(std::getenv("PHI_INJECT_THREAD"));
    settings.threadOnward = flag("PHI_INJECT_THREAD_ONWARD");
    // Found before counting starts, since the lookup may allocate.
    systemThreadCreation = reinterpret_cast<ThreadCreation>(dlsym(RTLD_NEXT, "pthread_create"));
    const char* reportFd = std::getenv("PHI_INJECT_REPORT_FD");
    settings.reportFd = reportFd != nullptr ? static_cast<int>(number(reportFd)) : -1;
    settings.active = true;
}

// Runs after every static object of the program has been destroyed; never after _Exit.
__attribute__((destructor(101))) void finish() {
    const std::lock_guard hold(countsLock);
    ReportLine().text("worker allocations ").value(workerAllocations);
    ReportLine()
        .text("end allocations ")
        .value(allocations)
        .text(" live ")
        .value(liveCount)
        .text(" untracked ")
        .value(untracked ? 1 : 0);
}

} // namespace

extern "C" {

void* malloc(std::size_t size) noexcept {
    if (allocationRefused()) {
        return refuse();
    }
    void* block = __libc_malloc(size);
    track(block);
    return block;
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    if (allocationRefused()) {
        return refuse();
    }
    void* block = __libc_calloc(count, size);
    track(block);
    return block;
}

void* realloc(void* block, std::size_t size) noexcept {
    if (block != nullptr && size == 0) {
        untrack(block);
        return __libc_realloc(block, 0);
    }
    if (allocationRefused()) {
        return refuse(); // the old block stays as it was
    }
    void* moved = __libc_realloc(block, size);
    if (moved != nullptr) {
        untrack(block);
        track(moved);
    }
    return moved;
}

void* reallocarray(void* block, std::size_t count, std::size_t size) noexcept {
    std::size_t total = 0;
    if (__builtin_mul_overflow(count, size, &total)) {
        return refuse();
    }
    return realloc(block, total);
}

void free(void* block) noexcept {
    untrack(block);
    __libc_free(block);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
    if (allocationRefused()) {
        return refuse();
    }
    void* block = __libc_memalign(alignment, size);
    track(block);
    return block;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    return memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) noexcept {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    void* block = memalign(alignment, size);
    if (block == nullptr) {
        return ENOMEM;
    }
    *result = block;
    return 0;
}

void* valloc(std::size_t size) noexcept {
    if (allocationRefused()) {
        return refuse();
    }
    void* block = __libc_valloc(size);
    track(block);
    return block;
}

void* pvalloc(std::size_t size) noexcept {
    if (allocationRefused()) {
        return refuse();
    }
    void* block = __libc_pvalloc(size);
    track(block);
    return block;
}

// Mappings are counted and tracked like blocks, by their start address.
void* mmap(void* address, std::size_t length, int protection, int flags, int fd,
           off_t offset) noexcept {
    if (allocationRefused()) {
        errno = ENOMEM;
        return MAP_FAILED;
    }
    void* mapped =
        reinterpret_cast<void*>(syscall(SYS_mmap, address, length, protection, flags, fd, offset));
    if (mapped != MAP_FAILED) {
        track(mapped);
    }
    return mapped;
}

void* mmap64(void* address, std::size_t length, int protection, int flags, int fd,
             off64_t offset) noexcept {
    return mmap(address, length, protection, flags, fd, static_cast<off_t>(offset));
}

void* mremap(void* address, std::size_t oldLength, std::size_t newLength, int flags, ...) noexcept {
    void* newAddress = nullptr;
    if ((flags & MREMAP_FIXED) != 0) {
        va_list rest;
        va_start(rest, flags);
        newAddress = va_arg(rest, void*);
        va_end(rest);
    }
    if (allocationRefused()) {
        errno = ENOMEM;
        return MAP_FAILED;
    }
    void* moved = reinterpret_cast<void*>(
        syscall(SYS_mremap, address, oldLength, newLength, flags, newAddress));
    if (moved != MAP_FAILED) {
        untrack(address);
        track(moved);
    }
    return moved;
}

int munmap(void* address, std::size_t length) noexcept {
    const long result = syscall(SYS_munmap, address, length);
    if (result == 0) {
        untrack(address);
    }
    return static_cast<int>(result);
}

int isatty(int fd) noexcept {
    if (fd == STDOUT_FILENO && settings.terminal) {
        return 1;
    }
    // The terminal query isatty makes, without calling back into this file.
    struct termios mode;
    return tcgetattr(fd, &mode) == 0 ? 1 : 0;
}

ssize_t write(int fd, const void* data, std::size_t size) {
    if (fd != STDOUT_FILENO || !settings.active) {
        return syscall(SYS_write, fd, data, size);
    }
    ++writes;
    const bool misbehaves =
        settings.failWrite != 0 &&
        (writes == settings.failWrite || (settings.writeOnward && writes > settings.failWrite));
    std::size_t allowed = size;
    int error = 0;
    if (misbehaves) {
        switch (settings.writeKind) {
        case WriteKind::eio:
            error = EIO;
            break;
        case WriteKind::enospc:
            error = ENOSPC;
            break;
        case WriteKind::epipe:
            // As the kernel does: the signal first, then the error for a process that survives it.
            raise(SIGPIPE);
            error = EPIPE;
            break;
        case WriteKind::efbig:
            // A file-size limit: likewise SIGXFSZ first.
            raise(SIGXFSZ);
            error = EFBIG;
            break;
        case WriteKind::eagain:
            // A non-blocking descriptor whose reader lags behind.
            error = EAGAIN;
            break;
        case WriteKind::eintr:
            error = EINTR;
            break;
        case WriteKind::shortOne:
            allowed = size < 1 ? size : 1;
            break;
        case WriteKind::shortHalf:
            allowed = size / 2 > 0 ? size / 2 : size;
            break;
        case WriteKind::none:
            break;
        }
    }
    if (error != 0) {
        ReportLine().text("write ").value(writes).text(" ").value(size).text(" error ").value(
            static_cast<std::uint64_t>(error));
        errno = error;
        return -1;
    }
    const long written = syscall(SYS_write, fd, data, allowed);
    if (written < 0) {
        return written;
    }
    ReportLine().text("write ").value(writes).text(" ").value(size).text(" took ").value(
        static_cast<std::uint64_t>(written));
    return written;
}

// Thread creations are counted and refused like allocations, as a thread or address-space limit
// would refuse them.
int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                   void* argument) noexcept {
    std::uint64_t count = 0;
    {
        const std::lock_guard hold(countsLock);
        count = ++threadsCreated;
    }
    if (settings.failThread != 0 &&
        (count == settings.failThread || (settings.threadOnward && count > settings.failThread))) {
        ReportLine().text("thread ").value(count).text(" refused");
        return EAGAIN;
    }
    if (systemThreadCreation == nullptr) {
        return EAGAIN;
    }
    creatingThread = true;
    const int result = systemThreadCreation(thread, attributes, routine, argument);
    creatingThread = false;
    ReportLine().text("thread ").value(count).text(result == 0 ? " started" : " failed");
    return result;
}

} // extern "C"

// The program writes by this, not by libc's write; here it goes through the write above.
namespace phi::platform {
ssize_t systemWrite(int fd, const void* data, std::size_t size) noexcept {
    return write(fd, data, size);
}
} // namespace phi::platform
