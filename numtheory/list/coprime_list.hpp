// The list of the integers coprime to n, one bit per candidate.
#pragma once

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>

namespace phi {

/// Strictly increasing 32-bit values from 1 to 2147483647, held as one bit per candidate from 0
/// to the last candidate (bit k of word k / 64 stands for k), with the count of those set: at
/// most 256 MiB whatever n is. Its memory is counted by the memory budget; a list that cannot
/// have it raises OutOfMemoryError when it is made.
class CoprimeList {
public:
    /// The empty list, of no candidate.
    CoprimeList() noexcept = default;
    /// Room for the candidates 0 .. lastCandidate, every bit clear, to be filled through words()
    /// and then completed with its length. Raises OutOfMemoryError.
    explicit CoprimeList(std::uint32_t lastCandidate);
    CoprimeList(CoprimeList&& other) noexcept;
    CoprimeList& operator=(CoprimeList&& other) noexcept;
    CoprimeList(const CoprimeList&) = delete;
    CoprimeList& operator=(const CoprimeList&) = delete;
    ~CoprimeList();

    /// The words of the bitmap, for the one who fills it.
    std::span<std::uint64_t> words() noexcept { return {words_, wordCount_}; }
    std::span<const std::uint64_t> words() const noexcept { return {words_, wordCount_}; }

    /// Records how many bits are set, once every word is filled.
    void complete(std::uint32_t length) noexcept { length_ = length; }

    /// The candidates its bitmap has room for, the bits of its words (at most 2^32 - 1 counted):
    /// what the work on it is shared out by.
    std::uint32_t bitmapCandidates() const noexcept {
        return static_cast<std::uint32_t>(
            std::min<std::uint64_t>(std::uint64_t{64} * wordCount_, UINT32_MAX));
    }

    /// The number of entries: phi(n) for every n up to 2147483647.
    std::uint32_t length() const noexcept { return length_; }

    /// The entries in increasing order.
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::uint32_t;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::uint32_t;

        Iterator() noexcept = default;
        std::uint32_t operator*() const noexcept {
            return static_cast<std::uint32_t>(64 * index_ +
                                              static_cast<unsigned>(std::countr_zero(bits_)));
        }
        Iterator& operator++() noexcept {
            bits_ &= bits_ - 1;
            settle();
            return *this;
        }
        Iterator operator++(int) noexcept {
            Iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iterator& other) const noexcept {
            return index_ == other.index_ && bits_ == other.bits_;
        }

    private:
        friend class CoprimeList;
        Iterator(const std::uint64_t* words, std::size_t count, std::size_t index) noexcept
            : words_(words), count_(count), index_(index), bits_(index < count ? words[index] : 0) {
            settle();
        }
        // Moves on to the next set bit, or to the end: the word past the last, no bits.
        void settle() noexcept {
            while (bits_ == 0 && index_ < count_) {
                if (++index_ < count_) {
                    bits_ = words_[index_];
                }
            }
        }

        const std::uint64_t* words_ = nullptr;
        std::size_t count_ = 0;
        std::size_t index_ = 0;
        std::uint64_t bits_ = 0;
    };

    Iterator begin() const noexcept { return {words_, wordCount_, 0}; }
    Iterator end() const noexcept { return {words_, wordCount_, wordCount_}; }

private:
    void release() noexcept;

    std::uint64_t* words_ = nullptr;
    std::size_t wordCount_ = 0;
    std::size_t blockBytes_ = 0;
    std::uint32_t length_ = 0;
};

} // namespace phi
