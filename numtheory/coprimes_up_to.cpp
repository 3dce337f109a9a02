// The scan of every candidate up to n, capped at the largest 32-bit signed value, by the fastest
// kernel.
#include "numtheory/coprimes_up_to.hpp"

#include "numtheory/coprime_kernels.hpp"

namespace phi {

CoprimeList coprimesUpTo(std::uint64_t n) {
    CoprimeList list;
    if (n != 0) {
        fastestCoprimeKernel().scan(n, 1, lastCandidateFor(n), list);
    }
    return list;
}

} // namespace phi
