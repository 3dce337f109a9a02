// The kernels this processor can run, found once at the first use.
#include "numtheory/coprime_kernels.hpp"

#include "platform/processor_features.hpp"

#include <array>

namespace phi {

namespace {

struct Runnable {
    std::array<CoprimeKernel, 2> kernels;
    std::size_t count = 0;
};

Runnable findRunnable() {
    Runnable runnable;
    // This entry needs no processor check, so count is at least 1 and back() in
    // fastestCoprimeKernel always has an element.
    runnable.kernels[runnable.count++] = {"portable", scanCoprimesPortable};
#if defined(__x86_64__)
    if (platform::hasAvx2Group()) {
        runnable.kernels[runnable.count++] = {"avx2", scanCoprimesAvx2};
    }
#endif
    return runnable;
}

const Runnable& runnable() {
    // Initialised once even if several threads make the first call, and kept until exit, so spans
    // and references into it stay valid.
    static const Runnable found = findRunnable();
    return found;
}

} // namespace

std::span<const CoprimeKernel> runnableCoprimeKernels() {
    return {runnable().kernels.data(), runnable().count};
}

const CoprimeKernel& fastestCoprimeKernel() {
    return runnableCoprimeKernels().back();
}

} // namespace phi
