// The platform layer on POSIX systems.
#include "platform/memory/memory_budget.hpp"
#include "platform/platform.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif

namespace phi::platform {

// The system's write itself. Once a process has started a thread, libc's write marks its caller
// cancellable before the call and not after it, two atomic updates that nothing here needs (no
// thread is ever cancelled): 1505048 writes of 16384 bytes to /dev/null took 420 to 431 ms so,
// against 406 to 409 ms straight, as in a process of one thread. Weak, so that the fault-injection
// build, which stands between the program and libc's write, can put its own in its place.
__attribute__((weak)) ssize_t systemWrite(int fd, const void* data, std::size_t size) noexcept {
#if defined(__linux__)
    return static_cast<ssize_t>(syscall(SYS_write, fd, data, size));
#else
    return ::write(fd, data, size);
#endif
}

namespace {

// A descriptor someone else put in non-blocking mode refuses bytes with EAGAIN while its reader
// lags behind; that is no failure of the device, so the write waits until it can take bytes
// again. Returns the error that ends the wait, or 0 when the write may be tried again.
int awaitRoomAfter(int fd, int writeError) noexcept {
    if (writeError != EAGAIN && writeError != EWOULDBLOCK) {
        return writeError;
    }
    pollfd ready{fd, POLLOUT, 0};
    while (::poll(&ready, 1, -1) < 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0; // POLLERR or POLLHUP show up as the next write's own error
}

// One write attempt that takes at least one byte or reports an error.
ssize_t writeWaiting(int fd, const char* data, std::size_t size, int& error) noexcept {
    for (;;) {
        const ssize_t written = systemWrite(fd, data, size);
        if (written >= 0) {
            return written;
        }
        error = awaitRoomAfter(fd, errno);
        if (error != 0) {
            return -1;
        }
    }
}

class FileDescriptorSink final : public ByteSink {
public:
    explicit FileDescriptorSink(int fd) : fd_(fd) {}

    WriteResult write(const char* data, std::size_t size) override {
        int error = 0;
        const ssize_t written = writeWaiting(fd_, data, size, error);
        if (written < 0) {
            return {0, error};
        }
        return {static_cast<std::size_t>(written), 0};
    }

    bool isTerminal() override { return ::isatty(fd_) == 1; }

    bool isPipe() override {
        struct stat status {};
        return ::fstat(fd_, &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
    }

#if defined(F_SETPIPE_SZ)
    // The pipe's pages are kernel memory charged to the process's memory group: the growth is
    // taken from the budget first, for good (the pipe keeps it as long as it lasts).
    bool raiseCapacity(std::size_t bytes) override {
        const int now = ::fcntl(fd_, F_GETPIPE_SZ);
        if (now < 0) {
            return false;
        }
        if (static_cast<std::size_t>(now) >= bytes) {
            return true;
        }
        const std::uint64_t growth = bytes - static_cast<std::size_t>(now);
        if (!takeBudget(growth)) {
            return false;
        }
        if (::fcntl(fd_, F_SETPIPE_SZ, static_cast<int>(bytes)) < 0) {
            returnBudget(growth);
            return false;
        }
        return true;
    }
#endif

private:
    int fd_;
};

} // namespace

// A closed pipe and a file-size limit must come back from write as EPIPE and EFBIG, so that the
// run ends with its diagnostic instead of being killed by the signal.
void prepareProcess() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    armMemoryBudget();
}

std::vector<std::string> argumentVector(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

ByteSink& standardOutputDevice() {
    static FileDescriptorSink device(STDOUT_FILENO);
    return device;
}

void writeStandardError(std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        int error = 0;
        const ssize_t written = writeWaiting(STDERR_FILENO, bytes.data(), bytes.size(), error);
        if (written < 0 && error == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

bool hasConsoleWindow() noexcept {
    return true;
}

void showErrorDialog(std::string_view, std::string_view) noexcept {}

void reportProcessorFaults(FaultReporter) noexcept {}

std::string_view errorText(int errorNumber) noexcept {
    return std::strerror(errorNumber);
}

} // namespace phi::platform
