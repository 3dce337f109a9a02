// The processor-feature check, asked of the processor itself at run time.
#include "platform/processor_features.hpp"

namespace phi::platform {

bool hasAvx2Group() noexcept {
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init(); // the check may run before the library's own initialiser
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
           __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("popcnt");
#else
    return false;
#endif
}

} // namespace phi::platform
