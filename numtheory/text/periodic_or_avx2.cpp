// The template-and-pattern loop with AVX2, 32 bytes at a time; built with -mavx2 and called only
// where the processor has it. Only intrinsics here: an inline function of the standard library
// built for AVX2 could be the one every other file links to.
#include "numtheory/text/periodic_or.hpp"

#include <cstdint>

#include <immintrin.h>

namespace phi {

namespace {

// A period of `count` vectors held in registers, as in the AVX-512 loop: `at`, in the period, is
// at most 32, so the last vector held may be its repeated first bytes. AVX2 has 16 registers,
// enough for periods of up to 14 vectors.
template <std::size_t count>
inline void orWithPeriodHeld(char* out, const char* text, std::size_t done, std::size_t bytes,
                             const char* period, std::size_t at) noexcept {
    __m256i held[count];
    // Every loop over the held vectors unrolled, so that they stay in registers.
#pragma GCC unroll 16
    for (std::size_t k = 0; k < count; ++k) {
        held[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(period + at + 32 * k));
    }
    for (; done + 32 * count <= bytes; done += 32 * count) {
#pragma GCC unroll 16
        for (std::size_t k = 0; k < count; ++k) {
            const __m256i t =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + done + 32 * k));
            _mm256_store_si256(reinterpret_cast<__m256i*>(out + done + 32 * k),
                               _mm256_or_si256(t, held[k]));
        }
    }
#pragma GCC unroll 16
    for (std::size_t k = 0; k < count && done < bytes; ++k, done += 32) {
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + done));
        _mm256_store_si256(reinterpret_cast<__m256i*>(out + done), _mm256_or_si256(t, held[k]));
    }
}

} // namespace

// The first 64 bytes are stored unaligned; from the next 32-byte boundary of `out` on, aligned
// (the same bytes again where they overlap), so that no store straddles two cache lines.
void periodicOrAvx2(char* out, const char* text, std::size_t bytes, const char* period,
                    std::size_t periodBytes) noexcept {
    for (std::size_t i = 0; i < 64; i += 32) {
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(period + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_or_si256(t, p));
    }
    std::size_t done = 32 - (reinterpret_cast<std::uintptr_t>(out) & 31);
    std::size_t at = done; // in the period, which is at least 64 bytes long
    // The periods of entries of 8, 6 or 12, 10 and 7 bytes: lcm(entry, 64).
    switch (periodBytes / 32) {
    case 2:
        return orWithPeriodHeld<2>(out, text, done, bytes, period, at);
    case 6:
        return orWithPeriodHeld<6>(out, text, done, bytes, period, at);
    case 10:
        return orWithPeriodHeld<10>(out, text, done, bytes, period, at);
    case 14:
        return orWithPeriodHeld<14>(out, text, done, bytes, period, at);
    default:
        break;
    }
    for (; done < bytes; done += 32) {
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + done));
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(period + at));
        _mm256_store_si256(reinterpret_cast<__m256i*>(out + done), _mm256_or_si256(t, p));
        at += 32;
        if (at >= periodBytes) {
            at -= periodBytes;
        }
    }
}

} // namespace phi
