// Sleeping on a word on POSIX: the C++ library's wait, a futex on Linux, which compares the word
// in the kernel and so loses no wake.
#include "platform/address_wait.hpp"

namespace phi::platform {

void waitWhileEqual(const std::atomic<std::uint32_t>& word, std::uint32_t old) noexcept {
    word.wait(old, std::memory_order_acquire);
}

void wakeWaiters(std::atomic<std::uint32_t>& word) noexcept {
    word.notify_all();
}

} // namespace phi::platform
