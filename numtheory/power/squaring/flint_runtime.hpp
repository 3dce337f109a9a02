// The program's side of FLINT's FFT multiplication: its memory and its threads.
#pragma once

namespace phi {

/// Runs work(context) on the calling thread while up to threads - 1 helper threads (at most 255)
/// wait to take the work FLINT's multiplications made meanwhile hand out, and returns once work
/// has returned and the helpers have ended. Fewer helpers start where the system refuses some;
/// outside such a run, FLINT's multiplications run on the calling thread alone. Memory they take
/// is counted by the memory budget, and memory refused in any of their threads ends the run as
/// OutOfMemoryError. work must not throw.
void withMultiplicationThreads(unsigned threads, void (*work)(void*), void* context) noexcept;

} // namespace phi
