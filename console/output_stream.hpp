// A buffered byte stream over a device, with a sticky failure that keeps its error number.
#pragma once

#include "platform/byte_sink.hpp"

#include <cassert>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

namespace phi {

/// Bytes are gathered in a 16384-byte buffer and handed to the device one full buffer at a time
/// (and at each newline when the device is a terminal). The mode is chosen at the first write.
/// The buffer is obtained at the first write; failing to obtain it raises OutOfMemoryError.
/// Once a device write fails, the pending bytes are dropped, the error number of that write is
/// kept, and the stream takes no byte again.
class OutputStream {
public:
    static constexpr std::size_t bufferSize = 16384;

    explicit OutputStream(ByteSink& device) noexcept : device_(device) {}
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    /// Takes the bytes; returns how many were taken, fewer than given only once the stream has
    /// failed.
    std::size_t put(std::string_view bytes) {
        const std::size_t size = bytes.size();
        if (started_ && error_ == 0 && size < bufferSize - used_) {
            std::memcpy(buffer_.get() + used_, bytes.data(), size);
            used_ += size;
            return size;
        }
        return putSlowly(bytes);
    }

    /// Takes one byte; returns false when it was dropped.
    bool putByte(char byte);

    /// Hands every pending byte to the device. False when this or any earlier write failed.
    bool flush();

    /// The error number of the write that failed, 0 while none has.
    int errorNumber() const noexcept { return error_; }

    /// Held by a LineWriter for the length of one line.
    std::mutex& lock() noexcept { return lock_; }

private:
    // Text formed in place in the buffer itself, and lines whose blocks are formed on several
    // threads and written straight from where they were formed.
    friend class StreamTextSink;
    friend class RangedTextWriter;

    /// How many bytes may be written at spot() and then taken with advance(), always fewer than
    /// would fill the buffer, so that text taken this way behaves exactly as if it had been given
    /// to put(). Zero before the first put(), after a failure, and whenever the buffer is nearly
    /// full; put() is then the way on.
    std::size_t roomInPlace() const noexcept {
        return started_ && error_ == 0 ? bufferSize - 1 - used_ : 0;
    }
    char* spot() noexcept { return buffer_.get() + used_; }
    /// Takes the next `size` bytes written at spot(); size must not exceed roomInPlace().
    void advance(std::size_t size) noexcept {
        assert(size <= roomInPlace());
        used_ += size;
    }

    /// The bytes taken but not yet handed to the device.
    std::string_view pending() const noexcept { return {buffer_.get(), used_}; }
    /// Forgets the pending bytes, for one who hands them to the device in a block of its own.
    void dropPending() noexcept { used_ = 0; }
    /// Asks the device, a pipe, to hold at least `bytes`; whether it does.
    bool raiseCapacity(std::size_t bytes) { return device_.raiseCapacity(bytes); }
    /// Hands bytes that are not the buffer's to the device, exactly as a full buffer would be
    /// handed; false, with the stream failed, when the device refuses them.
    bool writeBlock(const char* data, std::size_t size);

    std::size_t putSlowly(std::string_view bytes);
    void start();
    bool writePending();
    bool writeAll(const char* data, std::size_t size);

    ByteSink& device_;
    std::size_t used_ = 0;
    int error_ = 0;
    bool started_ = false;
    bool lineBuffered_ = false;
    bool toPipe_ = false; // whether the device is a pipe or a socket, seen at the first write
    std::mutex lock_;
    std::unique_ptr<char[]> buffer_; // obtained at the first write
};

} // namespace phi
