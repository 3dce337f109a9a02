// The scan of every candidate up to n, capped at the largest 32-bit signed value, by the fastest
// kernel.
#include "numtheory/coprimes_up_to.hpp"

#include "numtheory/coprime_kernels.hpp"

#include <algorithm>

namespace phi {

CoprimeList coprimesUpTo(std::uint64_t n) {
    constexpr std::uint64_t lastCandidate = 2147483647;
    CoprimeList list;
    if (n != 0) {
        const auto last = static_cast<std::uint32_t>(std::min(n, lastCandidate));
        fastestCoprimeKernel().scan(n, 1, last, list);
    }
    return list;
}

} // namespace phi
