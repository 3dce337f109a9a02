// The program's side of FLINT's FFT multiplication: its memory and its threads.
#pragma once

namespace phi {

/// How many threads FLINT's multiplications that follow may run their work on, the calling one
/// among them (1 to 255). Memory they take is counted by the memory budget, and memory refused in
/// any of their threads ends the run as OutOfMemoryError.
void setMultiplicationThreads(unsigned threads) noexcept;

} // namespace phi
