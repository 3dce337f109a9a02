// FLINT 3's small-prime FFT for the power's big squarings, where the build has it and the
// processor has the vectors it was compiled for.
#pragma once

#include <cstddef>
#include <cstdint>

#include <gmp.h>

struct phi_small_prime_context;

namespace phi {

/// Whether squarings may use the small-prime FFT here: built in (FLINT 3's source with it, for
/// x86-64 or 64-bit ARM) and, on x86-64, a processor with AVX2 and FMA whose registers the
/// system saves.
bool smallPrimeSquaringAvailable() noexcept;

/// The context of one power's squarings: opened at the first squaring, and closed with all it
/// grew (tables and buffer, counted by the memory budget) when the power is done.
class SmallPrimeSquaring {
public:
    SmallPrimeSquaring() = default;
    ~SmallPrimeSquaring();
    SmallPrimeSquaring(const SmallPrimeSquaring&) = delete;
    SmallPrimeSquaring& operator=(const SmallPrimeSquaring&) = delete;

    /// {square, 2n} = {value, n}^2, the two apart; on the helpers of withMultiplicationThreads
    /// where it runs inside it. Only where smallPrimeSquaringAvailable().
    void square(mp_ptr square, mp_srcptr value, std::size_t n);

    /// The bytes a squaring of n limbs on `threads` threads takes beyond its number and its
    /// square, at most; nothing when the FFT would not take n limbs (then square must not be
    /// called for them).
    std::uint64_t scratchBytes(std::size_t n, unsigned threads);

    /// Gives back the buffer the last squarings took: the power's next squaring needs one twice
    /// as large. The tables stay.
    void giveBackBuffer() noexcept;

    /// Gives back the context and all it grew, for a squaring another way; a later square opens
    /// a new one.
    void close() noexcept;

private:
    phi_small_prime_context* context_ = nullptr;
    phi_small_prime_context* context();
};

} // namespace phi
