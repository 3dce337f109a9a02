// Test program: two threads hand a word back and forth through the platform's wait and wake,
// every hand-over a sleep, so that a wake lost between a sleeper's look at the word and its
// sleep leaves both threads asleep for good: the program then never ends, which the suite's
// time limit reports. It prints the hand-overs made.
#include "platform/address_wait.hpp"
#include "platform/worker_threads.hpp"

#include <atomic>
#include <cstdint>
#include <cstdio>

namespace {

constexpr std::uint32_t rounds = 200000;

struct HandOver {
    std::atomic<std::uint32_t> word{0};
    std::atomic<bool> firstTaken{false};
};

// One thread makes the word odd and sleeps until the other has made it even again.
void handOver(void* context) noexcept {
    auto& shared = *static_cast<HandOver*>(context);
    const bool odd = !shared.firstTaken.exchange(true);
    for (std::uint32_t round = 0; round < rounds; ++round) {
        if (odd) {
            shared.word.store(2 * round + 1, std::memory_order_release);
            phi::platform::wakeWaiters(shared.word);
            phi::platform::waitWhileEqual(shared.word, 2 * round + 1);
        } else {
            phi::platform::waitWhileEqual(shared.word, 2 * round);
            shared.word.store(2 * round + 2, std::memory_order_release);
            phi::platform::wakeWaiters(shared.word);
        }
    }
}

} // namespace

// Ending is the test: a lost wake, or a second thread refused, leaves a thread asleep for good.
int main() {
    HandOver shared;
    phi::platform::runOnWorkerThreads(2, handOver, &shared);
    std::printf("%u hand-overs\n", static_cast<unsigned>(shared.word.load()));
    return 0;
}
