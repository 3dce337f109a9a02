// Child processes for the end-to-end tests and the sweeps, on POSIX.
#include "child_process.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <stdexcept>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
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
            const int high = fcntl(fd_, F_DUPFD_CLOEXEC, 10);
            ::close(fd_);
            fd_ = high;
            if (fd_ < 0) {
                throw std::runtime_error("could not move a descriptor");
            }
        }
    }
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Descriptor& operator=(Descriptor&& other) noexcept {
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

std::vector<char*> pointersTo(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (const std::string& text : texts) {
        pointers.push_back(const_cast<char*>(text.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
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
    if (setup.addressSpaceLimit) {
        const rlimit limit{*setup.addressSpaceLimit, *setup.addressSpaceLimit};
        setrlimit(RLIMIT_AS, &limit);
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

Descriptor outputDescriptor(ChildSetup::Output output) {
    switch (output) {
    case ChildSetup::Output::captured:
        return memoryFile("child-stdout");
    case ChildSetup::Output::fullDevice:
        return Descriptor(open("/dev/full", O_WRONLY | O_CLOEXEC));
    case ChildSetup::Output::readerGone: {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) {
            throw std::runtime_error("could not make a pipe");
        }
        ::close(ends[0]);
        return Descriptor(ends[1]);
    }
    case ChildSetup::Output::closed:
        break;
    }
    return Descriptor();
}

} // namespace

ChildOutcome runChild(const std::string& program, const std::vector<std::string>& arguments,
                      const ChildSetup& setup) {
    const Descriptor output = outputDescriptor(setup.standardOutput);
    const Descriptor error = memoryFile("child-stderr");
    const Descriptor report = memoryFile("child-report");
    const Descriptor input(open("/dev/null", O_RDONLY | O_CLOEXEC));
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
                    {output.get(), error.get(), report.get(), input.get()});
    }
    int waitStatus = 0;
    while (waitpid(child, &waitStatus, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("could not wait for a child");
        }
    }
    ChildOutcome outcome;
    outcome.exited = WIFEXITED(waitStatus);
    outcome.status = outcome.exited ? WEXITSTATUS(waitStatus) : WTERMSIG(waitStatus);
    if (setup.standardOutput == ChildSetup::Output::captured) {
        outcome.standardOutput = contents(output);
    }
    outcome.standardError = contents(error);
    outcome.report = contents(report);
    return outcome;
}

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

} // namespace phi::testing_support
