// The device below a buffered stream: one call that hands bytes to the platform.
#pragma once

#include <cstddef>

namespace phi {

/// What one platform write did: how many bytes it took, or the error number it reported.
struct WriteResult {
    std::size_t written;
    int error; // 0 when the write reported no error
};

/// A destination for bytes, such as a file descriptor. Kept to the calls a buffered stream needs,
/// so that tests can stand in for the device.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    /// One write attempt; it may take fewer bytes than given.
    virtual WriteResult write(const char* data, std::size_t size) = 0;
    /// Whether the device is an interactive terminal.
    virtual bool isTerminal() = 0;
    /// Whether the device is a pipe or a socket, whose reader takes the bytes at its own pace.
    virtual bool isPipe() { return false; }
    /// Asks a pipe to hold at least `bytes` bytes, its pages counted in the memory budget; true
    /// where it holds that many now. Elsewhere, or where the system or the budget refuses, false.
    virtual bool raiseCapacity(std::size_t bytes) {
        static_cast<void>(bytes);
        return false;
    }
};

} // namespace phi
