// Child processes for the end-to-end tests, on POSIX.
#include "child_process.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace phi::testing_support {

namespace {

// The file lives in memory and cannot fill up as a pipe can, so the parent may wait for the child
// to end before it reads anything. Without a close-on-exec flag the descriptor would survive exec,
// which is why becomeChild closes it after duplicating it. The caller owns the descriptor until
// readBack closes it.
int captureFile(const char* name) {
    const int fd = memfd_create(name, 0);
    if (fd < 0) {
        throw std::runtime_error("memfd_create failed");
    }
    return fd;
}

std::string readBack(int fd) {
    std::string text;
    char chunk[65536];
    // The child wrote through a duplicate that shares this file offset, so the offset stands
    // behind the last byte written and must be rewound first.
    lseek(fd, 0, SEEK_SET);
    for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;) {
        text.append(chunk, static_cast<std::size_t>(got));
    }
    close(fd);
    return text;
}

// Without a value the inherited limit stays. Soft and hard limit get the same number, so an
// unprivileged program cannot raise its own limit again.
void setLimit(int resource, const std::optional<unsigned long>& bytes) {
    if (bytes) {
        const rlimit limit{*bytes, *bytes};
        setrlimit(resource, &limit);
    }
}

// Async-signal-safe: the decimal process id written with one write.
void joinCgroup(const std::string& procsFile) {
    const int fd = open(procsFile.c_str(), O_WRONLY);
    if (fd < 0) {
        _exit(126);
    }
    char digits[24];
    char* end = digits + sizeof digits;
    char* p = end;
    // Digits are filled in from the back of the buffer: for process 407 it stores 7, then 0, then
    // 4, and p ends on the "4". The second condition makes the loop run at least once, and 24
    // bytes hold the 20 digits of the largest 64-bit value.
    for (auto pid = static_cast<unsigned long>(getpid()); pid != 0 || p == end; pid /= 10) {
        *--p = static_cast<char>('0' + pid % 10);
    }
    if (write(fd, p, static_cast<std::size_t>(end - p)) != end - p) {
        _exit(126);
    }
    close(fd);
}

// The pointers borrow from texts, which must stay alive and unchanged until exec. The closing null
// is the end mark that execv and execve look for. This allocates, so it has to run before the
// fork.
std::vector<char*> pointersTo(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (const std::string& text : texts) {
        pointers.push_back(const_cast<char*>(text.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void becomeChild(const std::string& program, char* const* argv, char* const* envp,
                              const ChildSetup& setup, int outFd, int errFd) {
    // A test runner may ignore SIGPIPE, and an ignored signal stays ignored across exec; the
    // program must cope with the default.
    signal(SIGPIPE, SIG_DFL);
    // This signal comes when a write would pass the RLIMIT_FSIZE set below, and it too would stay
    // ignored across exec.
    signal(SIGXFSZ, SIG_DFL);
    switch (setup.standardOutput) {
    case ChildSetup::Output::closed:
        close(STDOUT_FILENO);
        break;
    case ChildSetup::Output::fullDevice: {
        const int full = open("/dev/full", O_WRONLY);
        if (full < 0) {
            _exit(126);
        }
        dup2(full, STDOUT_FILENO);
        close(full);
        break;
    }
    default:
        // The duplicate does not inherit close-on-exec, so descriptor 1 survives exec even when
        // outFd is a pipe end opened with that flag.
        dup2(outFd, STDOUT_FILENO);
        break;
    }
    // Closed and fullDevice leave outFd at -1, so there is nothing to close for them.
    if (outFd >= 0) {
        close(outFd);
    }
    if (setup.standardErrorClosed) {
        close(STDERR_FILENO);
    } else {
        dup2(errFd, STDERR_FILENO);
    }
    close(errFd);
    // The move happens before exec, so the program is in the group from its start.
    if (!setup.cgroupProcsFile.empty()) {
        joinCgroup(setup.cgroupProcsFile);
    }
    setLimit(RLIMIT_AS, setup.addressSpaceLimit);
    setLimit(RLIMIT_FSIZE, setup.fileSizeLimit);
    setLimit(RLIMIT_STACK, setup.stackLimit);
    // The lowest processor is taken from the set already allowed, since processor 0 may not be in
    // it: with 2 and 3 allowed, the child is bound to 2. The binding lasts across exec.
    if (setup.oneProcessor) {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
            std::size_t lowest = 0;
            while (!CPU_ISSET(lowest, &allowed)) {
                ++lowest;
            }
            CPU_ZERO(&allowed);
            CPU_SET(lowest, &allowed);
            sched_setaffinity(0, sizeof allowed, &allowed);
        }
    }
    // The directory changes before exec, so a relative program path is looked up from the new
    // directory.
    if (!setup.workingDirectory.empty() && chdir(setup.workingDirectory.c_str()) != 0) {
        _exit(126);
    }
    if (envp != nullptr) {
        execve(program.c_str(), argv, envp);
    } else {
        execv(program.c_str(), argv);
    }
    // Reached only if exec failed. _exit skips the exit handlers and the buffered output copied
    // from the parent, which exit would run and write a second time. The parent sees 127 here, or
    // 126 for a failed preparation, as an ordinary exit status.
    _exit(127);
}

// The read end of standard output for the outputs the parent reads while the child runs, and
// the write end the child gets; -1 where there is none.
struct Channel {
    int readEnd = -1;
    int writeEnd = -1;
};

Channel openPipe(bool nonBlockingWriteEnd) {
    int ends[2];
    // Close-on-exec keeps stray copies of both ends out of the program. A leftover read end there
    // would keep a pipe without a reader from looking broken.
    if (pipe2(ends, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    if (nonBlockingWriteEnd) {
        // Only the write end stops blocking; the parent's reads still wait. The flag belongs to
        // the open description, so it holds for the child's duplicate too.
        fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
    }
    return {ends[0], ends[1]};
}

// The terminal in raw mode, so that bytes pass unchanged; its non-blocking flag belongs to the
// open description the child inherits.
Channel openNonBlockingTerminal() {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) {
        throw std::runtime_error("cannot open the pseudo-terminal");
    }
    termios mode{};
    tcgetattr(terminal, &mode);
    // Without raw mode the terminal would normally turn each "\n" of the output into "\r\n", and
    // size and hash would no longer match.
    cfmakeraw(&mode);
    tcsetattr(terminal, TCSANOW, &mode);
    fcntl(terminal, F_SETFL, fcntl(terminal, F_GETFL) | O_NONBLOCK);
    return {master, terminal};
}

// Reads until the child's end is closed (a pty's master then reports EIO).
struct Received {
    std::string text;
    std::uint64_t size = 0;
    std::uint64_t hash = fnvStart;
};

// Takes ownership of fd and closes it. Size and hash cover every byte received, while the text is
// whole only with keepAll and otherwise stops at 256 bytes.
Received readUntilClosed(int fd, bool slowly, bool keepAll) {
    Received received;
    char chunk[65536];
    // Slow reading takes at most 4096 bytes and then sleeps a millisecond, so a fast writer fills
    // the channel and meets writes that cannot proceed.
    const std::size_t asked = slowly ? 4096 : sizeof chunk;
    for (;;) {
        const ssize_t got = read(fd, chunk, asked);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        const std::string_view bytes(chunk, static_cast<std::size_t>(got));
        // The hash is carried from chunk to chunk. It works byte by byte, so the result does not
        // depend on how the reads split the output.
        received.hash = fnvHash(bytes, received.hash);
        received.size += bytes.size();
        if (keepAll) {
            received.text += bytes;
        } else if (received.text.size() < 256) {
            // With 200 bytes already kept, a chunk of 65536 adds only its first 56.
            received.text += bytes.substr(0, 256 - received.text.size());
        }
        if (slowly) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    close(fd);
    return received;
}

} // namespace

std::uint64_t fnvHash(std::string_view bytes, std::uint64_t hash) {
    for (const char byte : bytes) {
        // The cast matters where char is signed: byte 0xFF would otherwise widen to 64 one bits
        // and change the hash. The product wraps modulo 2^64.
        hash = (hash ^ static_cast<unsigned char>(byte)) * 1099511628211ULL;
    }
    return hash;
}

// Opens the descriptors and builds the argument arrays, forks, then collects output in an order
// set by the channel: pipes and terminals are drained while the child runs, in-memory files are
// read after it has ended.
ChildOutcome runChild(const std::string& program, const std::vector<std::string>& arguments,
                      const ChildSetup& setup) {
    using Output = ChildSetup::Output;
    Channel channel;
    int outFd = -1;
    switch (setup.standardOutput) {
    case Output::captured:
        outFd = captureFile("stdout");
        break;
    case Output::readerGone:
        channel = openPipe(false);
        // The reader is gone before the fork, so even the child's first write finds a broken pipe.
        // The -1 stored next makes the parent skip the reading step.
        close(channel.readEnd);
        channel.readEnd = -1;
        outFd = channel.writeEnd;
        break;
    case Output::slowNonBlockingPipe:
        channel = openPipe(true);
        outFd = channel.writeEnd;
        break;
    case Output::slowNonBlockingTerminal:
        channel = openNonBlockingTerminal();
        outFd = channel.writeEnd;
        break;
    case Output::streamed:
        channel = openPipe(false);
        outFd = channel.writeEnd;
        break;
    case Output::fullDevice:
    case Output::closed:
        break;
    }
    Channel errorPipe;
    int errFd = -1;
    if (setup.standardErrorToPipe) {
        errorPipe = openPipe(false);
        errFd = errorPipe.writeEnd;
    } else {
        errFd = captureFile("stderr");
    }
    std::vector<char*> argv = pointersTo(arguments);
    std::vector<char*> envp;
    if (setup.environment) {
        envp = pointersTo(*setup.environment);
    }

    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        becomeChild(program, argv.data(), setup.environment ? envp.data() : nullptr, setup, outFd,
                    errFd);
    }
    ChildOutcome outcome;
    if (channel.readEnd >= 0) {
        // The parent must give up its own write end first, or the read would never see the end of
        // the output. Reading comes before waiting because a child blocked on a full pipe would
        // never exit.
        close(outFd);
        outFd = -1;
        const bool streamed = setup.standardOutput == Output::streamed;
        // Streamed output is read at full speed and only its beginning kept, which suits outputs
        // too large for memory; the slow channels keep everything.
        Received received = readUntilClosed(channel.readEnd, !streamed, !streamed);
        outcome.standardOutput = std::move(received.text);
        outcome.outputSize = received.size;
        outcome.outputHash = received.hash;
    }
    int waitStatus = 0;
    while (waitpid(child, &waitStatus, 0) < 0) {
    }
    outcome.exited = WIFEXITED(waitStatus);
    outcome.status = outcome.exited ? WEXITSTATUS(waitStatus) : WTERMSIG(waitStatus);
    if (setup.standardOutput == Output::captured) {
        outcome.standardOutput = readBack(outFd);
        outcome.outputSize = outcome.standardOutput.size();
        outcome.outputHash = fnvHash(outcome.standardOutput);
    } else if (outFd >= 0) {
        close(outFd);
    }
    if (setup.standardErrorToPipe) {
        // As with standard output, the parent's write end has to go before the read can reach its
        // end.
        close(errFd);
        outcome.standardError = readUntilClosed(errorPipe.readEnd, false, true).text;
    } else {
        outcome.standardError = readBack(errFd);
    }
    return outcome;
}

#if defined(PHI_EMULATOR)

// qemu-user's -0 gives the emulated program its entry 0.
std::vector<std::string> phiCommand(const std::vector<std::string>& userArguments) {
    std::vector<std::string> command{PHI_EMULATOR};
    command.insert(command.end(), {"-0", "phi", PHI_BINARY});
    command.insert(command.end(), userArguments.begin(), userArguments.end());
    return command;
}

ChildOutcome runPhi(const std::vector<std::string>& userArguments, const ChildSetup& setup) {
    std::vector<std::string> command = phiCommand(userArguments);
    // qemu-user keeps an address-space limit to itself and lets the program map all it asks for;
    // its -R bounds the emulated program's own address space instead.
    ChildSetup emulated = setup;
    if (setup.addressSpaceLimit) {
        const std::string bytes = std::to_string(*setup.addressSpaceLimit);
        // The option goes right behind the emulator and before the binary, giving emulator, -R,
        // bytes, -0, phi, binary, then the user's arguments. Placed later, it would be passed to
        // the program.
        command.insert(command.begin() + 1, {"-R", bytes});
        emulated.addressSpaceLimit.reset();
    }
    return runChild(command.front(), command, emulated);
}

#else

std::vector<std::string> phiCommand(const std::vector<std::string>& userArguments) {
    std::vector<std::string> command{PHI_BINARY};
    command.insert(command.end(), userArguments.begin(), userArguments.end());
    return command;
}

ChildOutcome runPhi(const std::vector<std::string>& userArguments, const ChildSetup& setup) {
    std::vector<std::string> arguments{"phi"};
    arguments.insert(arguments.end(), userArguments.begin(), userArguments.end());
    // The path to execute and entry 0 are separate arguments to exec, so the program sees "phi"
    // wherever the binary lies.
    return runChild(PHI_BINARY, arguments, setup);
}

#endif

} // namespace phi::testing_support
