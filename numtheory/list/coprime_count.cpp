// Counting the coprime candidates by inclusion and exclusion.
#include "numtheory/list/coprime_count.hpp"

namespace phi {

std::uint32_t CoprimeCount::upTo(std::uint32_t limit) const noexcept {
    return static_cast<std::uint32_t>(freeOf(0, 1, limit));
}

// The candidates up to limit that are multiples of product and of none of the primes from
// `from` on: floor(limit / product) less those that one of the primes also divides. Products
// beyond the limit count nothing, so the sets of primes visited stay few.
std::int64_t CoprimeCount::freeOf(std::uint32_t from, std::uint64_t product,
                                  std::uint32_t limit) const noexcept {
    auto count = static_cast<std::int64_t>(limit / product);
    for (std::uint32_t i = from; i < factors_.count; ++i) {
        // The primes rise, so once one product passes the limit every later one does too;
        // product and limit are below 2^32, so the comparison cannot overflow.
        if (factors_.primes[i] > limit / product) {
            break;
        }
        count -= freeOf(i + 1, product * factors_.primes[i], limit);
    }
    return count;
}

} // namespace phi
