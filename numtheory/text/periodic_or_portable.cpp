// The template-and-pattern loop in plain C++, 8 bytes at a time: every target's, and the one the
// vector levels are checked against.
#include "numtheory/text/periodic_or.hpp"

#include <cstdint>
#include <cstring>

namespace phi {

void periodicOrPortable(char* out, const char* text, std::size_t bytes, const char* period,
                        std::size_t periodBytes) noexcept {
    std::size_t at = 0; // in the period
    for (std::size_t done = 0; done < bytes; done += 64) {
        for (std::size_t i = 0; i < 64; i += 8) {
            std::uint64_t word = 0;
            std::uint64_t pattern = 0;
            std::memcpy(&word, text + done + i, 8);
            std::memcpy(&pattern, period + at + i, 8);
            word |= pattern;
            std::memcpy(out + done + i, &word, 8);
        }
        at += 64;
        if (at == periodBytes) {
            at = 0;
        }
    }
}

} // namespace phi
