// The slow paths of the buffered stream: first write, full buffer, device writes.
#include "console/output_stream.hpp"

#include "failure/out_of_memory_error.hpp"

#include <algorithm>
#include <cerrno>
#include <new>

namespace phi {

void OutputStream::start() {
    buffer_.reset(new (std::nothrow) char[bufferSize]);
    if (!buffer_) {
        raiseOutOfMemory();
    }
    started_ = true;
    lineBuffered_ = device_.isTerminal();
    toPipe_ = !lineBuffered_ && device_.isPipe();
}

std::size_t OutputStream::putSlowly(std::string_view bytes) {
    if (!started_) {
        start();
    }
    std::size_t taken = 0;
    while (error_ == 0 && taken < bytes.size()) {
        const std::size_t chunk = std::min(bufferSize - used_, bytes.size() - taken);
        std::memcpy(buffer_.get() + used_, bytes.data() + taken, chunk);
        used_ += chunk;
        if (used_ == bufferSize && !writePending()) {
            return taken; // the bytes of this chunk were dropped with the buffer
        }
        taken += chunk;
    }
    return taken;
}

bool OutputStream::putByte(char byte) {
    if (!started_) {
        start();
    }
    if (error_ != 0) {
        return false;
    }
    buffer_[used_++] = byte;
    if (used_ == bufferSize || (lineBuffered_ && byte == '\n')) {
        return writePending();
    }
    return true;
}

bool OutputStream::flush() {
    if (error_ == 0 && used_ > 0) {
        writePending();
    }
    return error_ == 0;
}

bool OutputStream::writePending() {
    const bool written = writeAll(buffer_.get(), used_);
    used_ = 0;
    return written;
}

bool OutputStream::writeBlock(const char* data, std::size_t size) {
    assert(used_ == 0);
    return error_ == 0 && writeAll(data, size);
}

// A short write is not a failure: the device took some bytes and the rest follow, and a call
// interrupted before it wrote anything is made again. Only a reported error fails the stream,
// so the kept error number is always one the device gave.
bool OutputStream::writeAll(const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const WriteResult result = device_.write(data + done, size - done);
        if (result.error == EINTR && result.written == 0) {
            continue;
        }
        if (result.error != 0 || result.written == 0) {
            error_ = result.error != 0 ? result.error : EIO;
            return false;
        }
        done += result.written;
    }
    return true;
}

} // namespace phi
