// Which of the processor's instructions beyond its baseline this process may use.
#pragma once

namespace phi::platform {

/// The instructions beyond x86-64's baseline that the processor has (the vector extensions only
/// where the operating system saves their registers with each thread's state); all false on
/// processors other than x86-64.
struct ProcessorFeatures {
    bool popcnt = false; // the one instruction that counts a word's bits
    bool avx2 = false;
    bool fma = false;    // fused multiply-add on the AVX registers
    bool avx512 = false; // AVX-512 Foundation, BW and VBMI2, with the 512-bit registers
};

/// Asked of the processor once, on the first call.
const ProcessorFeatures& processorFeatures() noexcept;

} // namespace phi::platform
