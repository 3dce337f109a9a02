// Child processes for the end-to-end tests and the sweeps, on POSIX.
#include "child_process.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace phi::testing_support {

namespace {

// A descriptor that closes itself and is closed on exec; kept above 9 so that it never
// collides with the child's standard descriptors or descriptor 3 while they are put in place.
// The sweeps start children from several threads at once, so no descriptor may leak into
// another thread's child.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {
        if (fd_ < 0) {
            throw std::runtime_error("could not open a descriptor");
        }
        if (fd_ < 10) {
            // Takes the lowest free number from 10 up, so descriptor 5 might become 10. The old
            // number is closed before the result is checked, so it does not leak when the copy
            // fails.
            const int high = fcntl(fd_, F_DUPFD_CLOEXEC, 10);
            ::close(fd_);
            fd_ = high;
            if (fd_ < 0) {
                throw std::runtime_error("could not move a descriptor");
            }
        }
    }
    // The source is left at -1, which the destructor skips, so a descriptor is closed once.
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Descriptor& operator=(Descriptor&& other) noexcept {
        // The descriptor held so far goes to the other object and is closed when that one is
        // destroyed. Assigning a temporary Descriptor() therefore closes it at the end of the
        // statement, which runChild relies on to close its copy of a write end.
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

private:
    int fd_ = -1;
};

Descriptor memoryFile(const char* name) {
    return Descriptor(memfd_create(name, MFD_CLOEXEC));
}

std::string contents(const Descriptor& file) {
    std::string text;
    char chunk[65536];
    off_t offset = 0;
    for (;;) {
        // The child writes through the same open file description and leaves the shared offset
        // behind its last byte. Reading at an offset of its own, starting from 0, gets the whole
        // file without moving the shared one.
        const ssize_t got = pread(file.get(), chunk, sizeof chunk, offset);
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

// The pointers borrow the strings' storage, so the texts must stay alive and unchanged until the
// child has called exec. The closing null is how exec finds the end of the list.
std::vector<char*> pointersTo(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (const std::string& text : texts) {
        pointers.push_back(const_cast<char*>(text.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

void setLimit(int resource, const std::optional<unsigned long>& value) {
    if (value) {
        const rlimit limit{*value, *value};
        setrlimit(resource, &limit);
    }
}

// Async-signal-safe: the decimal process id written with one write, to the procs file open as
// `fd` (which it closes).
void joinCgroup(int fd) {
    if (fd < 0) {
        _exit(126);
    }
    char digits[24];
    char* end = digits + sizeof digits;
    char* p = end;
    // Digits are stored from the end of the buffer backwards: for 407 first 7, then 0, then 4,
    // with p left on the 4. The second condition makes the loop run at least once, so that even 0
    // would give a digit. A 64-bit number needs at most 20 of the 24 places.
    for (auto pid = static_cast<unsigned long>(getpid()); pid != 0 || p == end; pid /= 10) {
        *--p = static_cast<char>('0' + pid % 10);
    }
    if (write(fd, p, static_cast<std::size_t>(end - p)) != end - p) {
        _exit(126);
    }
    close(fd);
}

struct ChildDescriptors {
    int output; // -1 for none
    int error;
    int report;
    int input;
};

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void becomeChild(const std::string& program, char* const* argv, char* const* envp,
                              const ChildSetup& setup, const ChildDescriptors& fds) {
    // A test runner may ignore or block signals, and both survive exec; the program must meet
    // the defaults.
    for (int number = 1; number < NSIG; ++number) {
        // SIGKILL and SIGSTOP cannot be changed; the call fails for them and the result is ignored
        // on purpose of the loop covering the whole range.
        std::signal(number, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    dup2(fds.input, STDIN_FILENO);
    if (fds.output >= 0) {
        dup2(fds.output, STDOUT_FILENO);
    } else {
        close(STDOUT_FILENO);
    }
    if (setup.standardErrorClosed) {
        close(STDERR_FILENO);
    } else {
        dup2(fds.error, STDERR_FILENO);
    }
    dup2(fds.report, 3);
    if (setup.standardOutput == ChildSetup::Output::readerGone) {
        // Made here, in the child, so that no other process can ever hold the read end: a child
        // that another thread is starting would have a copy of it until its exec.
        int ends[2];
        if (pipe(ends) != 0) {
            _exit(126);
        }
        close(ends[0]);
        if (ends[1] != STDOUT_FILENO) {
            dup2(ends[1], STDOUT_FILENO);
            close(ends[1]);
        }
    }
    if (!setup.cgroupProcsFile.empty()) {
        joinCgroup(open(setup.cgroupProcsFile.c_str(), O_WRONLY));
    } else if (setup.cgroupProcsDescriptor >= 0) {
        joinCgroup(setup.cgroupProcsDescriptor);
    }
    setLimit(RLIMIT_AS, setup.addressSpaceLimit);
    setLimit(RLIMIT_FSIZE, setup.fileSizeLimit);
    setLimit(RLIMIT_STACK, setup.stackLimit);
    if (setup.openFileLimit) {
        // Whatever the test itself inherited is closed, so that the descriptors free below the
        // limit are exactly those above 3.
        for (unsigned long fd = 4; fd < *setup.openFileLimit; ++fd) {
            close(static_cast<int>(fd));
        }
        setLimit(RLIMIT_NOFILE, setup.openFileLimit);
    }
    if (setup.processors > 0) {
        cpu_set_t allowed;
        cpu_set_t lowest;
        CPU_ZERO(&allowed);
        CPU_ZERO(&lowest);
        if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
            unsigned kept = 0;
            for (std::size_t cpu = 0; cpu < CPU_SETSIZE && kept < setup.processors; ++cpu) {
                if (CPU_ISSET(cpu, &allowed)) {
                    CPU_SET(cpu, &lowest);
                    ++kept;
                }
            }
            sched_setaffinity(0, sizeof lowest, &lowest);
        }
    }
    if (!setup.workingDirectory.empty() && chdir(setup.workingDirectory.c_str()) != 0) {
        _exit(126);
    }
    if (envp != nullptr) {
        execve(program.c_str(), argv, envp);
    } else {
        execv(program.c_str(), argv);
    }
    _exit(127);
}

// Standard output as the child gets it, and the end the parent reads while the child runs
// (none for the outputs read afterwards or not at all).
struct OutputChannel {
    Descriptor childEnd;
    Descriptor readEnd;
};

OutputChannel pipeChannel(bool nonBlockingWriteEnd) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        throw std::runtime_error("could not make a pipe");
    }
    Descriptor readEnd(ends[0]);
    Descriptor writeEnd(ends[1]);
    if (nonBlockingWriteEnd) {
        // The flag belongs to the open file description, so the child inherits it with the write
        // end. The read end has a description of its own and stays blocking, which lets the parent
        // simply wait for data.
        fcntl(writeEnd.get(), F_SETFL, fcntl(writeEnd.get(), F_GETFL) | O_NONBLOCK);
    }
    return {std::move(writeEnd), std::move(readEnd)};
}

// The terminal in raw mode, so that bytes pass unchanged; its non-blocking flag belongs to the
// open description the child inherits.
OutputChannel nonBlockingTerminal() {
    Descriptor master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    // Both calls must succeed before the terminal side can be opened by its name. O_NOCTTY on both
    // opens keeps the pair from becoming the test's controlling terminal.
    if (grantpt(master.get()) != 0 || unlockpt(master.get()) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    Descriptor terminal(open(ptsname(master.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
    termios mode{};
    tcgetattr(terminal.get(), &mode);
    cfmakeraw(&mode);
    tcsetattr(terminal.get(), TCSANOW, &mode);
    fcntl(terminal.get(), F_SETFL, fcntl(terminal.get(), F_GETFL) | O_NONBLOCK);
    return {std::move(terminal), std::move(master)};
}

OutputChannel outputChannel(ChildSetup::Output output) {
    using Output = ChildSetup::Output;
    switch (output) {
    case Output::captured:
        return {memoryFile("child-stdout"), Descriptor()};
    case Output::fullDevice:
        return {Descriptor(open("/dev/full", O_WRONLY | O_CLOEXEC)), Descriptor()};
    case Output::discarded:
        return {Descriptor(open("/dev/null", O_WRONLY | O_CLOEXEC)), Descriptor()};
    case Output::slowNonBlockingPipe:
        return pipeChannel(true);
    case Output::slowNonBlockingTerminal:
        return nonBlockingTerminal();
    case Output::streamed:
        return pipeChannel(false);
    case Output::closed:
    case Output::readerGone: // made by the child itself
        break;
    }
    // Both ends stay at -1. becomeChild then closes standard output, and runChild sees that there
    // is nothing to read.
    return {};
}

// Reads until the child's end is closed (a pty's master then reports EIO).
struct Received {
    std::string text;
    std::uint64_t size = 0;
    std::uint64_t hash = fnvStart;
};

Received readUntilClosed(const Descriptor& from, bool slowly, bool keepAll) {
    Received received;
    char chunk[65536];
    // Small reads with a pause after each let a fast writer fill the channel, so that its
    // non-blocking writes are refused for a while.
    const std::size_t asked = slowly ? 4096 : sizeof chunk;
    for (;;) {
        const ssize_t got = read(from.get(), chunk, asked);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        const std::string_view bytes(chunk, static_cast<std::size_t>(got));
        // The hash continues from the previous chunk, so the result does not depend on where the
        // reads happened to cut the output.
        received.hash = fnvHash(bytes, received.hash);
        received.size += bytes.size();
        if (keepAll) {
            received.text += bytes;
        } else if (received.text.size() < 256) {
            // Fills up to exactly 256 bytes: with 200 kept and 100 arriving, 56 more are taken.
            // The size and hash still cover all of them.
            received.text += bytes.substr(0, 256 - received.text.size());
        }
        if (slowly) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return received;
}

} // namespace

std::uint64_t fnvHash(std::string_view bytes, std::uint64_t hash) {
    for (const char byte : bytes) {
        // Without the cast a byte from 0x80 up would be sign-extended where char is signed, and
        // would flip the upper bits of the hash as well. The product wraps modulo 2 to the 64,
        // which is defined for unsigned numbers.
        hash = (hash ^ static_cast<unsigned char>(byte)) * 1099511628211ULL;
    }
    return hash;
}

ChildOutcome runChild(const std::string& program, const std::vector<std::string>& arguments,
                      const ChildSetup& setup) {
    using Output = ChildSetup::Output;
    OutputChannel output = outputChannel(setup.standardOutput);
    OutputChannel errorPipe;
    Descriptor error;
    if (setup.standardErrorToPipe) {
        errorPipe = pipeChannel(false);
    } else {
        error = memoryFile("child-stderr");
    }
    const int errorEnd = setup.standardErrorToPipe ? errorPipe.childEnd.get() : error.get();
    const Descriptor report = memoryFile("child-report");
    const Descriptor input(open("/dev/null", O_RDONLY | O_CLOEXEC));
    // Built before fork because building allocates memory. Another thread may hold the allocator's
    // lock at the moment of the fork, and in the child nobody would ever release it.
    const std::vector<char*> argv = pointersTo(arguments);
    std::vector<char*> envp;
    if (setup.environment) {
        envp = pointersTo(*setup.environment);
    }

    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("could not start " + program);
    }
    if (child == 0) {
        becomeChild(program, argv.data(), setup.environment ? envp.data() : nullptr, setup,
                    {output.childEnd.get(), errorEnd, report.get(), input.get()});
    }
    ChildOutcome outcome;
    if (output.readEnd.get() >= 0) {
        // The parent's copy of the write end must go first, or the read below would never see the
        // end of the output. Reading also has to come before waitpid: a child blocked on a full
        // pipe would never exit.
        output.childEnd = Descriptor();
        const bool streamed = setup.standardOutput == Output::streamed;
        // The slow channels are read slowly and kept whole; the streamed one is read at full speed
        // and only its first bytes are kept.
        Received received = readUntilClosed(output.readEnd, !streamed, !streamed);
        outcome.standardOutput = std::move(received.text);
        outcome.outputSize = received.size;
        outcome.outputHash = received.hash;
    }
    int waitStatus = 0;
    while (waitpid(child, &waitStatus, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("could not wait for a child");
        }
    }
    outcome.exited = WIFEXITED(waitStatus);
    outcome.status = outcome.exited ? WEXITSTATUS(waitStatus) : WTERMSIG(waitStatus);
    // The memory file is read only after the child has ended, when its output is complete.
    if (setup.standardOutput == Output::captured) {
        outcome.standardOutput = contents(output.childEnd);
        outcome.outputSize = outcome.standardOutput.size();
        outcome.outputHash = fnvHash(outcome.standardOutput);
    }
    if (setup.standardErrorToPipe) {
        // Closed for the same reason as the output's write end: the read ends only when no process
        // holds one.
        errorPipe.childEnd = Descriptor();
        outcome.standardError = readUntilClosed(errorPipe.readEnd, false, true).text;
    } else {
        outcome.standardError = contents(error);
    }
    outcome.report = contents(report);
    return outcome;
}

std::string shown(const std::string& bytes, std::size_t limit) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // The backslash is escaped too, as \x5C, so that a literal \x0A in the output cannot be
        // mistaken for a line end.
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            text += static_cast<char>(byte);
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            text += escape;
        }
    }
    // The limit counts bytes of the input, not of the escaped text. For 250 bytes and a limit of
    // 200, the first 200 are shown, followed by "... (250 bytes)".
    if (bytes.size() > limit) {
        text += "... (" + std::to_string(bytes.size()) + " bytes)";
    }
    return text;
}

} // namespace phi::testing_support
