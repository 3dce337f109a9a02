// The places of a block's entries with AVX-512's compress (VBMI2): each half word's set bits pick
// their places out of a vector of 32 at once, so that no branch depends on the bits. Built with
// the extensions it needs, called only where the processor has them; intrinsics only, as in the
// vector loops.
#include "numtheory/text/entry_places.hpp"

#include <immintrin.h>

namespace phi {

std::size_t entryPlacesAvx512(const std::uint64_t* words, std::uint16_t* places) noexcept {
    const __m512i firstPlaces =
        _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13,
                         12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m512i half = _mm512_set1_epi16(32);
    __m512i next = firstPlaces;
    std::size_t count = 0;
    for (int k = 0; k < 32; ++k) {
        const auto bits = static_cast<unsigned>(words[k / 2] >> (32 * (k % 2)));
        _mm512_storeu_si512(places + count, _mm512_maskz_compress_epi16(bits, next));
        count += static_cast<std::size_t>(_mm_popcnt_u32(bits));
        next = _mm512_add_epi16(next, half);
    }
    return count;
}

} // namespace phi
