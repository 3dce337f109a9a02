// Storage of the coprime list.
#include "numtheory/coprime_list.hpp"

#include "failure/out_of_memory_error.hpp"

#include <cstdlib>
#include <utility>

namespace phi {

CoprimeList::CoprimeList(CoprimeList&& other) noexcept
    : elements_(std::exchange(other.elements_, nullptr)), length_(std::exchange(other.length_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

CoprimeList& CoprimeList::operator=(CoprimeList&& other) noexcept {
    if (this != &other) {
        std::free(elements_);
        elements_ = std::exchange(other.elements_, nullptr);
        length_ = std::exchange(other.length_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

CoprimeList::~CoprimeList() {
    std::free(elements_);
}

// Doubling keeps appends amortised; large blocks are remapped by realloc rather than copied.
// The list never holds more than 2147483647 entries, so the capacity is capped there.
void CoprimeList::grow() {
    constexpr std::uint32_t firstCapacity = 1024;
    constexpr std::uint32_t largestCapacity = 2147483647;
    const std::uint32_t capacity =
        capacity_ == 0 ? firstCapacity
                       : (capacity_ > largestCapacity / 2 ? largestCapacity : capacity_ * 2);
    void* grown = std::realloc(elements_, std::size_t{capacity} * sizeof(std::int32_t));
    if (grown == nullptr) {
        raiseOutOfMemory();
    }
    elements_ = static_cast<std::int32_t*>(grown);
    capacity_ = capacity;
}

} // namespace phi
