// Which of the processor's wider vector instructions this process may use.
#pragma once

namespace phi::platform {

/// The vector extensions the processor has and the operating system saves with each thread's
/// state; all false on processors other than x86-64.
struct ProcessorFeatures {
    bool avx2 = false;
    bool avx512 = false; // AVX-512 Foundation, with the 512-bit registers
};

/// Asked of the processor once, on the first call.
const ProcessorFeatures& processorFeatures() noexcept;

} // namespace phi::platform
