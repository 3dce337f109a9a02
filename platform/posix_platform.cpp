// The platform layer on POSIX systems.
#include "platform/platform.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <unistd.h>

namespace phi::platform {

namespace {

class FileDescriptorSink final : public ByteSink {
public:
    explicit FileDescriptorSink(int fd) : fd_(fd) {}

    WriteResult write(const char* data, std::size_t size) override {
        const ssize_t written = ::write(fd_, data, size);
        if (written < 0) {
            return {0, errno};
        }
        return {static_cast<std::size_t>(written), 0};
    }

    bool isTerminal() override { return ::isatty(fd_) == 1; }

private:
    int fd_;
};

} // namespace

void prepareProcess() {
    std::signal(SIGPIPE, SIG_IGN);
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
        const ssize_t written = ::write(STDERR_FILENO, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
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
