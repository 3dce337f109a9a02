// The tests' one model of the phi line, made without the program: the multiples of each prime
// factor of n struck out, and string concatenation. The table's literal phi lines pin the exact
// bytes this model is checked by.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace phi::testing_support {

/// The phi line listing these values.
inline std::string phiLineOf(const std::vector<std::uint64_t>& coprimes) {
    std::string list;
    for (const std::uint64_t k : coprimes) {
        list += (list.empty() ? "" : ", ") + std::to_string(k);
    }
    return "phi: " + std::to_string(coprimes.size()) + "   [" + list + "]\n";
}

/// The phi line of n, for n small enough to scan here: k is coprime to n exactly when no prime
/// factor of n divides it. (Striking out is linear where a gcd per candidate was not, and every
/// test process reads the table's long lines.)
inline std::string phiLine(std::uint64_t n) {
    std::vector<bool> struckOut(static_cast<std::size_t>(n + 1), false);
    std::uint64_t rest = n;
    for (std::uint64_t p = 2; p <= rest; ++p) {
        if (p * p > rest) {
            p = rest; // what is left is prime
        }
        if (rest % p == 0) {
            for (std::uint64_t multiple = p; multiple <= n; multiple += p) {
                struckOut[static_cast<std::size_t>(multiple)] = true;
            }
            while (rest % p == 0) {
                rest /= p;
            }
        }
    }
    std::vector<std::uint64_t> coprimes;
    for (std::uint64_t k = 1; k <= n; ++k) {
        if (!struckOut[static_cast<std::size_t>(k)]) {
            coprimes.push_back(k);
        }
    }
    return phiLineOf(coprimes);
}

} // namespace phi::testing_support
