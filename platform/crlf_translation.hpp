// Text-mode line ends below a stream's buffer: each 0x0A goes to the device as CR LF.
#pragma once

#include <cstddef>

namespace phi::platform {

/// Translates the caller's bytes for one device write and maps the device's count back onto
/// them. The caller's bytes hold only 0x0A; the device receives CR LF for each. When the device
/// takes only part of the translated bytes, delivered() tells how many of the caller's bytes
/// went out whole. A CR that went out without its LF is remembered, so that the retry, which
/// starts at that LF, does not send the CR twice.
class CrLfTranslation {
public:
    static constexpr std::size_t capacity = 8192;

    /// Translates as many of the bytes as fit; returns how many of them were taken.
    std::size_t translate(const char* data, std::size_t size) noexcept {
        data_ = data;
        crAlreadySent_ = crSent_;
        length_ = 0;
        taken_ = 0;
        while (taken_ < size && length_ + 2 <= capacity) {
            if (needsCr(taken_)) {
                translated_[length_++] = '\r';
            }
            translated_[length_++] = data[taken_++];
        }
        return taken_;
    }

    const char* bytes() const noexcept { return translated_; }
    std::size_t length() const noexcept { return length_; }

    /// After the device took `written` of the translated bytes: how many of the bytes that
    /// translate() took went out whole.
    std::size_t delivered(std::size_t written) noexcept {
        std::size_t device = 0;
        std::size_t whole = 0;
        crSent_ = crAlreadySent_ && written == 0;
        for (; whole < taken_; ++whole) {
            const std::size_t need = needsCr(whole) ? 2 : 1;
            if (device + need > written) {
                crSent_ = crSent_ || (need == 2 && device + 1 == written);
                break;
            }
            device += need;
        }
        return whole;
    }

private:
    bool needsCr(std::size_t index) const noexcept {
        return data_[index] == '\n' && !(index == 0 && crAlreadySent_);
    }

    const char* data_ = nullptr;
    std::size_t length_ = 0;
    std::size_t taken_ = 0;
    bool crSent_ = false;        // a CR went out whose LF is still to come
    bool crAlreadySent_ = false; // crSent_ as it was when the current write was translated
    char translated_[capacity];
};

} // namespace phi::platform
