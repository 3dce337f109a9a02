// A pause in a spin-wait: the processor's hint that the thread is only waiting.
#pragma once

namespace phi::platform {

/// Tells the processor that the calling thread spins on a value another thread will change,
/// so that it yields the core's shared resources meanwhile; where there is no such hint, nothing.
inline void spinPause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || (defined(__arm__) && __ARM_ARCH >= 7) // ARMv5 has no hint
    asm volatile("yield");
#elif defined(__riscv)
    // Zihintpause's pause by its encoding (the assembler takes the name only where -march has the
    // extension, and Debian's rv64gc has not): a fence that orders nothing where it is unknown.
    asm volatile(".insn i 0x0F, 0, x0, x0, 0x010");
#endif
}

} // namespace phi::platform
