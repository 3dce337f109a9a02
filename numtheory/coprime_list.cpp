// Storage of the coprime list.
#include "numtheory/coprime_list.hpp"

#include "failure/out_of_memory_error.hpp"
#include "platform/list_memory.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace phi {

namespace {

std::size_t bytesFor(std::uint32_t capacity) {
    return std::size_t{capacity} * sizeof(std::int32_t);
}

} // namespace

CoprimeList::CoprimeList(CoprimeList&& other) noexcept
    : elements_(std::exchange(other.elements_, nullptr)), length_(std::exchange(other.length_, 0)),
      capacity_(std::exchange(other.capacity_, 0)), owned_(std::exchange(other.owned_, true)) {}

CoprimeList& CoprimeList::operator=(CoprimeList&& other) noexcept {
    if (this != &other) {
        if (owned_) {
            releaseListMemory(elements_, bytesFor(capacity_));
        }
        elements_ = std::exchange(other.elements_, nullptr);
        length_ = std::exchange(other.length_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        owned_ = std::exchange(other.owned_, true);
    }
    return *this;
}

CoprimeList::~CoprimeList() {
    if (owned_) {
        releaseListMemory(elements_, bytesFor(capacity_));
    }
}

CoprimeList CoprimeList::inPlace(std::int32_t* storage, std::uint32_t capacity) noexcept {
    CoprimeList list;
    list.elements_ = storage;
    list.capacity_ = capacity;
    list.owned_ = false;
    return list;
}

// Capacities are powers of two from one page up (the system's page, 4 KiB on most machines and
// 16 or 64 KiB on some ARM ones), so every block is whole pages. The list never holds more than
// 2147483647 entries; the last step adds one page beyond 2^31 entries for writers that store a
// few entries past the end before counting them. Where the memory budget cannot take the doubled
// capacity, the list grows by what it can take, as long as that holds the entries asked for: a
// list that fits is never refused for the room it might have grown into.
void CoprimeList::grow(std::uint32_t count) {
    if (!owned_) {
        throw std::length_error("a list filled in place has no room to grow");
    }
    static const std::uint64_t pageEntries = listMemoryPageBytes() / sizeof(std::int32_t);
    const std::uint64_t firstCapacity = pageEntries;
    const std::uint64_t largestCapacity = (std::uint64_t{1} << 31) + pageEntries;
    const std::uint64_t needed = std::uint64_t{length_} + count;
    std::uint64_t capacity = capacity_ == 0 ? firstCapacity : capacity_;
    while (capacity < needed) {
        capacity *= 2;
    }
    if (capacity > largestCapacity) {
        capacity = largestCapacity;
    }
    if (needed > capacity) {
        raiseOutOfMemory();
    }
    const std::uint64_t neededCapacity = (needed + pageEntries - 1) / pageEntries * pageEntries;
    const std::size_t affordable = affordableListBytes(
        bytesFor(capacity_),
        bytesFor(static_cast<std::uint32_t>(std::min(neededCapacity, capacity))),
        bytesFor(static_cast<std::uint32_t>(capacity)));
    if (affordable == 0) {
        raiseOutOfMemory();
    }
    const auto newCapacity = static_cast<std::uint32_t>(affordable / sizeof(std::int32_t));
    void* grown = elements_ == nullptr
                      ? acquireListMemory(bytesFor(newCapacity))
                      : growListMemory(elements_, bytesFor(capacity_), bytesFor(newCapacity));
    if (grown == nullptr) {
        raiseOutOfMemory();
    }
    elements_ = static_cast<std::int32_t*>(grown);
    capacity_ = newCapacity;
}

} // namespace phi
