// The template-and-pattern loop with AVX-512, 64 bytes at a time; built with -mavx512f and
// called only where the processor has it. Only intrinsics here, as in the AVX2 loop.
#include "numtheory/periodic_or.hpp"

#include <cstdint>

#include <immintrin.h>

namespace phi {

// The first 64 bytes are stored unaligned; from the next 64-byte boundary of `out` on, aligned
// (the same bytes again where they overlap), so that no store straddles two cache lines.
void periodicOrAvx512(char* out, const char* text, std::size_t bytes, const char* period,
                      std::size_t periodBytes) noexcept {
    _mm512_storeu_si512(out, _mm512_or_si512(_mm512_loadu_si512(text), _mm512_loadu_si512(period)));
    std::size_t done = 64 - (reinterpret_cast<std::uintptr_t>(out) & 63);
    std::size_t at = done; // in the period; where it is 64 bytes long, its repeated first 64
    for (; done < bytes; done += 64) {
        const __m512i t = _mm512_loadu_si512(text + done);
        const __m512i p = _mm512_loadu_si512(period + at);
        _mm512_store_si512(out + done, _mm512_or_si512(t, p));
        at += 64;
        if (at >= periodBytes) {
            at -= periodBytes;
        }
    }
}

} // namespace phi
