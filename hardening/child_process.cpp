// Spawning a child with memory files for its output, error and report streams.
#include "hardening/child_process.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace phi::hardening {

namespace {

// A descriptor that closes itself; kept above 9 so that it never collides with the child's
// standard descriptors or the report descriptor while the file actions are applied.
class Descriptor {
public:
    // Takes ownership of fd, and throws on a negative one, so callers can pass the result of open
    // or memfd_create without checking it.
    explicit Descriptor(int fd) : fd_(fd) {
        if (fd_ < 0) {
            throw std::runtime_error("could not open a descriptor");
        }
        if (fd_ < 10) {
            // F_DUPFD_CLOEXEC picks the lowest free number from 10 up, so descriptor 4 becomes 10
            // or more. The duplicate does not inherit the close-on-exec flag, hence the variant
            // that sets it.
            const int high = fcntl(fd_, F_DUPFD_CLOEXEC, 10);
            ::close(fd_);
            fd_ = high;
            if (fd_ < 0) {
                throw std::runtime_error("could not move a descriptor");
            }
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { close(); }
    int get() const { return fd_; }
    // May be called more than once: the -1 left behind turns later calls, including the
    // destructor's, into no-ops.
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_;
};

Descriptor memoryFile(const char* name) {
    return Descriptor(memfd_create(name, MFD_CLOEXEC));
}

// Reads from explicit offsets because the child's descriptor shares its file offset with ours, so
// after the child's writes a plain read would start at the end.
std::string contents(int fd) {
    std::string text;
    char chunk[65536];
    off_t offset = 0;
    for (;;) {
        const ssize_t got = pread(fd, chunk, sizeof chunk, offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw std::runtime_error("could not read back a child's output");
        }
        if (got == 0) {
            return text;
        }
        text.append(chunk, static_cast<std::size_t>(got));
        offset += got;
    }
}

// The result only borrows the strings' buffers: the texts must outlive it and stay unmodified
// while it is in use. The closing null pointer is what ends an argument or environment list.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts) {
        result.push_back(text.data());
    }
    result.push_back(nullptr);
    return result;
}

} // namespace

ChildResult runChild(const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment, OutputTarget target) {
    Descriptor error = memoryFile("child-stderr");
    Descriptor report = memoryFile("child-report");
    // Descriptor cannot be copied or moved, so each branch returns a temporary that is constructed
    // directly in this variable.
    Descriptor output = [&] {
        switch (target) {
        case OutputTarget::fullDevice:
            return Descriptor(open("/dev/full", O_WRONLY | O_CLOEXEC));
        case OutputTarget::closedPipe: {
            int ends[2];
            if (pipe2(ends, O_CLOEXEC) != 0) {
                throw std::runtime_error("could not make a pipe");
            }
            ::close(ends[0]);
            // With the reading end already closed, a write raises SIGPIPE first. Since the child
            // starts with default dispositions, that ends it unless it ignores or handles the
            // signal; only then does it see EPIPE.
            return Descriptor(ends[1]);
        }
        case OutputTarget::capture:
            break;
        }
        return memoryFile("child-stdout");
    }();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 lose close-on-exec, so the child keeps 1, 2 and 3 while the
    // originals close at exec. As the sources are all 10 or above, no step overwrites the source
    // of a later one.
    posix_spawn_file_actions_adddup2(&actions, output.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, error.get(), STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, report.get(), 3);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    // The child starts with default signal dispositions, whatever the driver has.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigfillset(&all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    // Without these flags posix_spawn would ignore both signal sets, and the child would inherit
    // the driver's ignored and blocked signals.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> argumentCopy = arguments;
    std::vector<std::string> environmentCopy = environment;
    pid_t child = 0;
    // posix_spawn returns the error number instead of setting errno, and takes the path as given,
    // without a PATH search. The arguments must hold at least entry 0.
    const int spawned =
        posix_spawn(&child, argumentCopy[0].c_str(), &actions, &attributes,
                    pointers(argumentCopy).data(), pointers(environmentCopy).data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        throw std::runtime_error("could not start " + arguments[0]);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("could not wait for a child");
        }
    }

    ChildResult result;
    // The other two targets are open for writing only, so there is nothing to read back.
    if (target == OutputTarget::capture) {
        result.output = contents(output.get());
    }
    result.error = contents(error.get());
    result.report = contents(report.get());
    if (WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

// The backslash is escaped too, so every \x in the result starts an escape: a newline gives \x0A
// and a backslash \x5C. The limit counts input bytes, not characters of the result.
std::string shown(const std::string& bytes, std::size_t limit) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            text += static_cast<char>(byte);
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            text += escape;
        }
    }
    if (bytes.size() > limit) {
        text += "... (" + std::to_string(bytes.size()) + " bytes)";
    }
    return text;
}

} // namespace phi::hardening
