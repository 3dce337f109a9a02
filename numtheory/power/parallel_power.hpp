// The exact power with its big squarings multiplied on several threads.
#pragma once

#include <cstddef>
#include <cstdint>

#include <gmp.h>

namespace phi {

/// How many threads a power may use here: the processors the process may run on, but only the
/// calling thread under an address-space limit (threads' stacks and heaps take address space the
/// memory budget does not see).
unsigned powerThreads() noexcept;

/// result = base^exponent, exact and in full, as mpz_pow_ui forms it. With 2 or more threads,
/// each squaring of a number of at least threadedSquaringLimbs(threads) limbs is multiplied by
/// FLINT's FFT on that many threads; the smaller ones, and every power on 1 thread, are GMP's
/// alone. result must not be base. Memory is taken as by GMP: refused, it ends the run as
/// OutOfMemoryError, whichever thread was refused.
void powerOnThreads(mpz_ptr result, mpz_srcptr base, std::uint32_t exponent, unsigned threads);

/// The least size, in limbs, of a squaring multiplied on this many threads.
std::size_t threadedSquaringLimbs(unsigned threads) noexcept;

/// Sets that size for any number of threads (at least 64 limbs; 0 restores the measured sizes),
/// so that tests reach the threaded squarings with small powers; the program itself has no such
/// setting.
void setThreadedSquaringLimbs(std::size_t limbs) noexcept;

} // namespace phi
