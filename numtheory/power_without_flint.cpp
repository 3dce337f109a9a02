// The exact power where the build has no FLINT: GMP's alone, on the calling thread, whatever the
// number of threads asked for.
#include "numtheory/parallel_power.hpp"

#include <limits>

namespace phi {

unsigned powerThreads() noexcept {
    return 1;
}

std::size_t threadedSquaringLimbs(unsigned /*threads*/) noexcept {
    return std::numeric_limits<std::size_t>::max();
}

void setThreadedSquaringLimbs(std::size_t /*limbs*/) noexcept {}

void powerOnThreads(mpz_ptr result, mpz_srcptr base, std::uint32_t exponent, unsigned /*threads*/) {
    mpz_pow_ui(result, base, exponent);
}

} // namespace phi
