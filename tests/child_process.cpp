// Child processes for the end-to-end tests, on POSIX.
#include "child_process.hpp"

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace phi::testing_support {

namespace {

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
    lseek(fd, 0, SEEK_SET);
    for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;) {
        text.append(chunk, static_cast<std::size_t>(got));
    }
    close(fd);
    return text;
}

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
    case ChildSetup::Output::captured:
    case ChildSetup::Output::readerGone:
        dup2(outFd, STDOUT_FILENO);
        break;
    }
    if (outFd >= 0) {
        close(outFd);
    }
    if (setup.standardErrorClosed) {
        close(STDERR_FILENO);
    } else {
        dup2(errFd, STDERR_FILENO);
    }
    close(errFd);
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

} // namespace

ChildOutcome runChild(const std::string& program, const std::vector<std::string>& arguments,
                      const ChildSetup& setup) {
    int outFd = -1;
    if (setup.standardOutput == ChildSetup::Output::captured) {
        outFd = captureFile("stdout");
    } else if (setup.standardOutput == ChildSetup::Output::readerGone) {
        int ends[2];
        if (pipe(ends) != 0) {
            throw std::runtime_error("pipe failed");
        }
        close(ends[0]);
        outFd = ends[1];
    }
    const int errFd = captureFile("stderr");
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
    int waitStatus = 0;
    while (waitpid(child, &waitStatus, 0) < 0) {
    }
    ChildOutcome outcome;
    outcome.exited = WIFEXITED(waitStatus);
    outcome.status = outcome.exited ? WEXITSTATUS(waitStatus) : WTERMSIG(waitStatus);
    if (setup.standardOutput == ChildSetup::Output::captured) {
        outcome.standardOutput = readBack(outFd);
    } else if (outFd >= 0) {
        close(outFd);
    }
    outcome.standardError = readBack(errFd);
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
    return runChild(PHI_BINARY, arguments, setup);
}

#endif

} // namespace phi::testing_support
