// Sleeping on a word on Windows: a lock and a condition variable for each of a few stripes of
// addresses. The C++ library's own wait cannot serve here: MinGW-w64's libstdc++ has no wait of
// the system's and falls back to a condition variable that its wake signals without taking the
// lock, so a wake that comes between a sleeper's look at the word and its sleep is lost, and
// with it, where no other wake follows, the sleeper (a line on two threads hung so under Wine).
// Here the sleeper looks at the word with the lock held until it sleeps, and a wake takes the
// lock first: either the sleeper sees the new value or it is asleep when the wake comes.
#include "platform/address_wait.hpp"

#include <array>
#include <cstdint>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace phi::platform {

namespace {

struct alignas(64) Stripe {
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE woken = CONDITION_VARIABLE_INIT;
};

// Words on cache lines of their own (the ring's turns) get stripes of their own.
std::array<Stripe, 16> stripes;

Stripe& stripeOf(const void* word) noexcept {
    return stripes[(reinterpret_cast<std::uintptr_t>(word) / 64) % stripes.size()];
}

} // namespace

void waitWhileEqual(const std::atomic<std::uint32_t>& word, std::uint32_t old) noexcept {
    Stripe& stripe = stripeOf(&word);
    AcquireSRWLockExclusive(&stripe.lock);
    while (word.load(std::memory_order_acquire) == old) {
        SleepConditionVariableSRW(&stripe.woken, &stripe.lock, INFINITE, 0);
    }
    ReleaseSRWLockExclusive(&stripe.lock);
}

void wakeWaiters(std::atomic<std::uint32_t>& word) noexcept {
    Stripe& stripe = stripeOf(&word);
    AcquireSRWLockExclusive(&stripe.lock);
    ReleaseSRWLockExclusive(&stripe.lock);
    WakeAllConditionVariable(&stripe.woken);
}

} // namespace phi::platform
