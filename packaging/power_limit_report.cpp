// Prints the diagnostic phi gives for a power too large to hold, without the minutes before it.
#include "app/print_failure.hpp"
#include "numtheory/power/big_int.hpp"

#include <cstdint>

int main() {
    // The largest base to the largest exponent a coprime count can reach.
    constexpr std::uint64_t base = UINT64_MAX;
    constexpr std::uint32_t exponent = 2147483647;
    try {
        static_cast<void>(phi::BigInt(base).power(exponent));
    } catch (const phi::Throwable& failure) {
        phi::printFailure(failure);
        return 1;
    }
    return 0;
}
