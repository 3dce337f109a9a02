// The interchangeable kernels that find the candidates coprime to n, and the choice among them.
#pragma once

#include "numtheory/coprime_list.hpp"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <span>
#include <string_view>

namespace phi {

/// Appends to the list, in increasing order, every k from first to last with gcd(k, n) = 1.
/// Requires 1 <= first <= last <= min(n, 2147483647). Raises OutOfMemoryError when the list
/// cannot grow.
using CoprimeScan = void (*)(std::uint64_t n, std::uint32_t first, std::uint32_t last,
                             CoprimeList& list);

/// The most room a kernel asks of the list at once (CoprimeList::tail): a list filled in place
/// keeps that much beyond the entries a kernel is to add.
inline constexpr std::uint32_t largestKernelReservation = 4096 + 8;

struct CoprimeKernel {
    std::string_view name;
    CoprimeScan scan;
};

/// Checks a scan's window against the kernels' contract in debug builds.
inline void assertScanWindow([[maybe_unused]] std::uint64_t n, [[maybe_unused]] std::uint32_t first,
                             [[maybe_unused]] std::uint32_t last) noexcept {
    assert(1 <= first && first <= last && last <= std::min<std::uint64_t>(n, 2147483647));
}

/// Every kernel this processor can run: the portable one first, the fastest last.
std::span<const CoprimeKernel> runnableCoprimeKernels();

/// The last of the runnable kernels, chosen once.
const CoprimeKernel& fastestCoprimeKernel();

/// Plain C++ for any processor: one remainder of n, then a binary gcd, several candidates at once.
void scanCoprimesPortable(std::uint64_t n, std::uint32_t first, std::uint32_t last,
                          CoprimeList& list);

#if defined(__x86_64__)
/// AVX2 and FMA: the remainder of n in double precision and a binary gcd in eight-lane vectors.
/// Only to be called where the processor has them (see runnableCoprimeKernels); built for
/// x86-64 alone.
void scanCoprimesAvx2(std::uint64_t n, std::uint32_t first, std::uint32_t last, CoprimeList& list);
#endif

} // namespace phi
