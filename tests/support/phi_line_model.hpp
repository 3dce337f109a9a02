// The tests' one model of the phi line, made without the program: a plain gcd loop and string
// concatenation. The table's literal phi lines pin the exact bytes this model is checked by.
#pragma once

#include <cstdint>
#include <numeric>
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

/// The phi line of n, for n small enough to scan here.
inline std::string phiLine(std::uint64_t n) {
    std::vector<std::uint64_t> coprimes;
    for (std::uint64_t k = 1; k <= n; ++k) {
        if (std::gcd(k, n) == 1) {
            coprimes.push_back(k);
        }
    }
    return phiLineOf(coprimes);
}

} // namespace phi::testing_support
