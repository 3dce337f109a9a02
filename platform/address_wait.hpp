// Sleeping until a 32-bit word changes, and waking those who sleep on it.
#pragma once

#include <atomic>
#include <cstdint>

namespace phi::platform {

/// Returns once `word` no longer holds `old`, sleeping meanwhile; a thread that changes it must
/// then call wakeWaiters. No change is slept through: of the store and the sleep, one sees the
/// other.
void waitWhileEqual(const std::atomic<std::uint32_t>& word, std::uint32_t old) noexcept;

/// Wakes every thread asleep in waitWhileEqual on `word`; call it after storing the new value.
void wakeWaiters(std::atomic<std::uint32_t>& word) noexcept;

} // namespace phi::platform
