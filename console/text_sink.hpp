// Where formatted text goes: memory to form it in directly, and a way on past its end.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace phi {

/// A destination for text that formatters fill in place: a stretch of memory from spot() that
/// text may be formed in, and put() for text of any length, which continues past the stretch's end
/// the way the destination does (a stream hands its buffer to its device, a ring of blocks wraps).
class TextSink {
public:
    TextSink(const TextSink&) = delete;
    TextSink& operator=(const TextSink&) = delete;

    /// How many bytes may be stored at spot(), whether kept or only touched, before advance().
    std::size_t roomInPlace() const noexcept { return static_cast<std::size_t>(limit_ - spot_); }
    char* spot() noexcept { return spot_; }
    /// Takes the next `size` bytes stored at spot(); size must not exceed roomInPlace().
    void advance(std::size_t size) noexcept {
        assert(size <= roomInPlace());
        spot_ += size;
    }

    /// Takes every byte of the text, or raises where the destination refuses it.
    void put(std::string_view text) {
        if (text.size() <= roomInPlace()) {
            std::memcpy(spot_, text.data(), text.size());
            spot_ += text.size();
        } else {
            putPastTheEnd(text);
        }
    }

protected:
    TextSink() noexcept = default;
    ~TextSink() = default;

    /// Takes text longer than the room in place, and sets spot_ and limit_ anew.
    virtual void putPastTheEnd(std::string_view text) = 0;

    char* spot_ = nullptr;
    char* limit_ = nullptr;
};

} // namespace phi
