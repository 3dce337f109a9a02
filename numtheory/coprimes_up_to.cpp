// One gcd per candidate, candidates capped at the largest 32-bit signed value.
#include "numtheory/coprimes_up_to.hpp"

#include "numtheory/gcd.hpp"

namespace phi {

CoprimeList coprimesUpTo(std::uint64_t n) {
    constexpr std::int32_t lastCandidate = 2147483647;
    CoprimeList list;
    for (std::int32_t k = 1; static_cast<std::uint64_t>(k) <= n; ++k) {
        if (gcd(static_cast<std::uint64_t>(k), n) == 1) {
            list.append(k);
        }
        if (k == lastCandidate) {
            break; // the counter must not step past the last 32-bit value
        }
    }
    return list;
}

} // namespace phi
