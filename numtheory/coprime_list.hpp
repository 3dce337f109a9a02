// The growable list of the integers coprime to n.
#pragma once

#include <cstdint>
#include <span>

namespace phi {

/// Strictly increasing 32-bit values from 1 to 2147483647. Capacity doubles as the list grows,
/// so appending costs amortised constant time, and growing never copies the elements; running out
/// of memory raises OutOfMemoryError.
class CoprimeList {
public:
    CoprimeList() noexcept = default;
    CoprimeList(CoprimeList&& other) noexcept;
    CoprimeList& operator=(CoprimeList&& other) noexcept;
    CoprimeList(const CoprimeList&) = delete;
    CoprimeList& operator=(const CoprimeList&) = delete;
    ~CoprimeList();

    /// A list that fills `capacity` entries of memory another list owns, for one part of that
    /// list written by its own thread. It never grows and never releases the memory; asked for
    /// more room than it has, it raises std::length_error.
    static CoprimeList inPlace(std::int32_t* storage, std::uint32_t capacity) noexcept;

    void append(std::int32_t value) {
        if (length_ == capacity_) {
            grow(1);
        }
        elements_[length_++] = value;
    }

    /// Room for at least `count` entries after the last one, for writers that fill a block at a
    /// time; they then call extend with how many they kept. Raises OutOfMemoryError.
    std::int32_t* tail(std::uint32_t count) {
        if (capacity_ - length_ < count) {
            grow(count);
        }
        return elements_ + length_;
    }
    /// Takes in the first `added` entries written at tail().
    void extend(std::uint32_t added) noexcept { length_ += added; }

    /// Drops every entry and keeps the memory, for a list that is filled again.
    void clear() noexcept { length_ = 0; }

    /// The number of entries: phi(n) for every n up to 2147483647.
    std::uint32_t length() const noexcept { return length_; }
    std::span<const std::int32_t> elements() const noexcept { return {elements_, length_}; }

private:
    void grow(std::uint32_t count);

    std::int32_t* elements_ = nullptr;
    std::uint32_t length_ = 0;
    std::uint32_t capacity_ = 0;
    bool owned_ = true;
};

} // namespace phi
