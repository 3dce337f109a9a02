// The processor's vector extensions, from cpuid and the state the system saves (xgetbv).
#include "platform/processor_features.hpp"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace phi::platform {

namespace {

#if defined(__x86_64__)
// The register state the operating system saves at a thread switch: an extension whose registers
// it does not save must not be used, whatever cpuid says.
unsigned long long savedState() noexcept {
    unsigned low = 0;
    unsigned high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (static_cast<unsigned long long>(high) << 32) | low;
}

ProcessorFeatures ask() noexcept {
    ProcessorFeatures features;
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
        return features;
    }
    features.popcnt = (ecx & bit_POPCNT) != 0;
    const bool osSaves = (ecx & bit_OSXSAVE) != 0;
    const bool avx = (ecx & bit_AVX) != 0;
    const bool fma = (ecx & bit_FMA) != 0;
    if (!osSaves || !avx || __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) {
        return features;
    }
    const unsigned long long state = savedState();
    const bool ymm = (state & 0x6) == 0x6;   // SSE and AVX halves
    const bool zmm = (state & 0xE6) == 0xE6; // and the mask, upper-256 and upper-16 registers
    features.avx2 = ymm && (ebx & bit_AVX2) != 0;
    features.fma = ymm && fma;
    features.avx512 = zmm && (ebx & bit_AVX512F) != 0 && (ebx & bit_AVX512BW) != 0 &&
                      (ecx & bit_AVX512VBMI2) != 0;
    return features;
}
#else
ProcessorFeatures ask() noexcept {
    return {};
}
#endif

} // namespace

const ProcessorFeatures& processorFeatures() noexcept {
    static const ProcessorFeatures features = ask();
    return features;
}

} // namespace phi::platform
