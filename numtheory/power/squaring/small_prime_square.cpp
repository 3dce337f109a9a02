#include "numtheory/power/squaring/small_prime_square.hpp"

#include "platform/processor_features.hpp"

#if PHI_FLINT_FFT_SMALL
#include "numtheory/power/squaring/small_prime_context.h"
#endif

namespace phi {

bool smallPrimeSquaringAvailable() noexcept {
#if !PHI_FLINT_FFT_SMALL
    return false;
#elif defined(__x86_64__)
    return platform::processorFeatures().avx2 && platform::processorFeatures().fma;
#else
    return true; // NEON is part of every 64-bit ARM processor
#endif
}

#if PHI_FLINT_FFT_SMALL

SmallPrimeSquaring::~SmallPrimeSquaring() {
    close();
}

void SmallPrimeSquaring::giveBackBuffer() noexcept {
    if (context_ != nullptr) {
        phi_small_prime_give_back_buffer(context_);
    }
}

void SmallPrimeSquaring::close() noexcept {
    if (context_ != nullptr) {
        phi_small_prime_close(context_);
        // Null lets the destructor run after an explicit close without closing twice, and makes
        // the next context() open a new one.
        context_ = nullptr;
    }
}

phi_small_prime_context* SmallPrimeSquaring::context() {
    if (context_ == nullptr) {
        context_ = phi_small_prime_open();
    }
    return context_;
}

void SmallPrimeSquaring::square(mp_ptr square, mp_srcptr value, std::size_t n) {
    phi_small_prime_square(context(), square, value, static_cast<mp_size_t>(n));
}

// Asking for the size already opens the context, even if no squaring follows.
std::uint64_t SmallPrimeSquaring::scratchBytes(std::size_t n, unsigned threads) {
    return phi_small_prime_square_bytes(context(), static_cast<mp_size_t>(n), threads);
}

#else

SmallPrimeSquaring::~SmallPrimeSquaring() = default;

void SmallPrimeSquaring::giveBackBuffer() noexcept {}

void SmallPrimeSquaring::close() noexcept {}

phi_small_prime_context* SmallPrimeSquaring::context() {
    return context_; // never opened without the small-prime FFT
}

// Leaves the square's limbs unwritten, so callers must check smallPrimeSquaringAvailable() first.
void SmallPrimeSquaring::square(mp_ptr /*square*/, mp_srcptr /*value*/, std::size_t /*n*/) {}

std::uint64_t SmallPrimeSquaring::scratchBytes(std::size_t /*n*/, unsigned /*threads*/) {
    // squaringBytes passes this 0 on as a size the FFT does not take.
    return 0;
}

#endif

} // namespace phi
