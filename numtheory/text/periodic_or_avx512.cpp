// The template-and-pattern loop with AVX-512, 64 bytes at a time; built with -mavx512f and
// called only where the processor has it. Only intrinsics here, as in the AVX2 loop.
#include "numtheory/text/periodic_or.hpp"

#include <cstdint>

#include <immintrin.h>

namespace phi {

namespace {

// A period of `count` vectors held in registers, so that each 64 bytes take one load, one OR and
// one store: with a load of the period too, and the step of its place, the line of 2147483647
// took 1.07 s against 0.89 s so on one processor. `at`, in the period, is at most 64, so the
// last vector held may be its repeated first 64 bytes.
template <std::size_t count>
inline void orWithPeriodHeld(char* out, const char* text, std::size_t done, std::size_t bytes,
                             const char* period, std::size_t at) noexcept {
    __m512i held[count];
    // Every loop over the held vectors unrolled, so that they stay in registers.
#pragma GCC unroll 16
    for (std::size_t k = 0; k < count; ++k) {
        held[k] = _mm512_loadu_si512(period + at + 64 * k);
    }
    for (; done + 64 * count <= bytes; done += 64 * count) {
#pragma GCC unroll 16
        for (std::size_t k = 0; k < count; ++k) {
            const __m512i t = _mm512_loadu_si512(text + done + 64 * k);
            _mm512_store_si512(out + done + 64 * k, _mm512_or_si512(t, held[k]));
        }
    }
#pragma GCC unroll 16
    for (std::size_t k = 0; k < count && done < bytes; ++k, done += 64) {
        _mm512_store_si512(out + done, _mm512_or_si512(_mm512_loadu_si512(text + done), held[k]));
    }
}

} // namespace

// The first 64 bytes are stored unaligned; from the next 64-byte boundary of `out` on, aligned
// (the same bytes again where they overlap), so that no store straddles two cache lines.
void periodicOrAvx512(char* out, const char* text, std::size_t bytes, const char* period,
                      std::size_t periodBytes) noexcept {
    _mm512_storeu_si512(out, _mm512_or_si512(_mm512_loadu_si512(text), _mm512_loadu_si512(period)));
    std::size_t done = 64 - (reinterpret_cast<std::uintptr_t>(out) & 63);
    std::size_t at = done; // in the period; where it is 64 bytes long, its repeated first 64
    // The periods of entries of 6 to 12 bytes: lcm(entry, 64).
    switch (periodBytes / 64) {
    case 1:
        return orWithPeriodHeld<1>(out, text, done, bytes, period, at);
    case 3:
        return orWithPeriodHeld<3>(out, text, done, bytes, period, at);
    case 5:
        return orWithPeriodHeld<5>(out, text, done, bytes, period, at);
    case 7:
        return orWithPeriodHeld<7>(out, text, done, bytes, period, at);
    case 9:
        return orWithPeriodHeld<9>(out, text, done, bytes, period, at);
    case 11:
        return orWithPeriodHeld<11>(out, text, done, bytes, period, at);
    default:
        break;
    }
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
