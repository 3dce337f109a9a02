// The growable list of the integers coprime to n.
#pragma once

#include <cstdint>
#include <span>

namespace phi {

/// Strictly increasing 32-bit values from 1 to 2147483647. Capacity grows in proportion to the
/// length, so appending costs amortised constant time; running out of memory raises
/// OutOfMemoryError.
class CoprimeList {
public:
    CoprimeList() noexcept = default;
    CoprimeList(CoprimeList&& other) noexcept;
    CoprimeList& operator=(CoprimeList&& other) noexcept;
    CoprimeList(const CoprimeList&) = delete;
    CoprimeList& operator=(const CoprimeList&) = delete;
    ~CoprimeList();

    void append(std::int32_t value) {
        if (length_ == capacity_) {
            grow();
        }
        elements_[length_++] = value;
    }

    /// The number of entries: phi(n) for every n up to 2147483647.
    std::uint32_t length() const noexcept { return length_; }
    std::span<const std::int32_t> elements() const noexcept { return {elements_, length_}; }

private:
    void grow();

    std::int32_t* elements_ = nullptr;
    std::uint32_t length_ = 0;
    std::uint32_t capacity_ = 0;
};

} // namespace phi
