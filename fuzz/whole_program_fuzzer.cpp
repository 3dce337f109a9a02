// Fuzz target: the whole process on arbitrary arguments must write exactly the line the model
// predicts (or nothing for an ignored argument count), nothing on standard error, and end with
// status 0.
#include "app/process_frame.hpp"
#include "fuzz/reference_conversion.hpp"
#include "phi_line_model.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sanitizer/common_interface_defs.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using phi::fuzzing::ExpectedConversion;
using phi::testing_support::phiLine;

// Runs stay small: a one-argument value, or a coprime pair's modulus, above this is not run.
constexpr std::uint64_t largestValueRun = 3000;

int capturedOutput = -1;
int capturedError = -1;
int realError = -1;

int makeCapture(const char* name) {
    const int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) {
        std::perror("memfd_create");
        std::abort();
    }
    return fd;
}

void rewind(int fd) {
    if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) {
        std::abort();
    }
}

std::string contents(int fd) {
    std::string text;
    char chunk[4096];
    if (lseek(fd, 0, SEEK_SET) != 0) {
        std::abort();
    }
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0) {
            std::abort();
        }
        if (got == 0) {
            return text;
        }
        text.append(chunk, static_cast<std::size_t>(got));
    }
}

// The expected standard output, or nothing when the run would be too large to make.
std::optional<std::string> expectedOutput(const std::vector<std::string>& arguments) {
    if (arguments.size() != 2 && arguments.size() != 3) {
        return std::string();
    }
    const ExpectedConversion first = phi::fuzzing::expectedConversion(arguments[1]);
    if (first.outcome != ExpectedConversion::Outcome::value) {
        return first.message + "\n";
    }
    if (arguments.size() == 2) {
        if (first.value > largestValueRun) {
            return std::nullopt;
        }
        return phiLine(first.value);
    }
    const ExpectedConversion second = phi::fuzzing::expectedConversion(arguments[2]);
    if (second.outcome != ExpectedConversion::Outcome::value) {
        return second.message + "\n";
    }
    const std::uint64_t x = std::min(first.value, second.value);
    const std::uint64_t y = std::max(first.value, second.value);
    if (std::gcd(x, y) != 1) {
        return std::to_string(x) + " and " + std::to_string(y) + " are not coprime\n";
    }
    if (y > largestValueRun) {
        return std::nullopt;
    }
    // Euler's theorem: x to the power phi(y) leaves 1 modulo every y >= 2, and 0 modulo 1.
    return y == 1 ? "0\n" : "1\n";
}

void fail(const char* what, std::string_view expected, std::string_view actual) {
    dprintf(realError, "%s\n  expected: \"%.*s\"\n  actual:   \"%.*s\"\n", what,
            static_cast<int>(expected.size()), expected.data(), static_cast<int>(actual.size()),
            actual.data());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    capturedOutput = makeCapture("phi-stdout");
    capturedError = makeCapture("phi-stderr");
    realError = dup(STDERR_FILENO);
    if (realError < 0 || dup2(capturedOutput, STDOUT_FILENO) < 0) {
        std::abort();
    }
    // Sanitizer reports must not vanish into the capture of the program's standard error.
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(realError)));
    return 0;
}

// The input is the arguments separated by NUL bytes, which no real argument can hold: no NUL
// gives one argument, one NUL two, and more give counts that must write nothing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments{"phi"};
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = input.find('\0', start);
        arguments.emplace_back(input.substr(start, end - start));
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    const std::optional<std::string> expected = expectedOutput(arguments);
    if (!expected) {
        return -1;
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    rewind(capturedOutput);
    rewind(capturedError);
    if (dup2(capturedError, STDERR_FILENO) < 0) {
        std::abort();
    }
    const int status = phi::runProcess(static_cast<int>(arguments.size()), argv.data());
    if (dup2(realError, STDERR_FILENO) < 0) {
        std::abort();
    }
    const std::string output = contents(capturedOutput);
    const std::string error = contents(capturedError);
    if (status != 0) {
        fail("the run ended with a nonzero status", "0", std::to_string(status));
    }
    if (!error.empty()) {
        fail("the run wrote on standard error", "", error);
    }
    if (output != *expected) {
        fail("standard output differs from the model", *expected, output);
    }
    return 0;
}
