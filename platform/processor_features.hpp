// What the processor offers beyond the baseline instruction set the build targets.
#pragma once

namespace phi::platform {

/// True when the processor runs AVX2, FMA, BMI1, BMI2 and POPCNT, the instructions of the vector
/// coprime kernel; always false off x86-64.
bool hasAvx2Group() noexcept;

} // namespace phi::platform
