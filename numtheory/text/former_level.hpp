// Which instructions form the phi line's blocks: plain C++, or x86-64's vectors.
#pragma once

namespace phi {

/// The ways of forming a block's text: the loop of dense blocks 8, 32 or 64 bytes at a time, and
/// with AVX-512 (Foundation, BW and VBMI2) the places of a sparse block's entries by compress.
/// Every one gives the same bytes; `best` is the widest the processor has, chosen at run time, and
/// the others are for tests and benchmarks.
enum class FormerLevel { best, portable, avx2, avx512 };

/// Whether this build and this processor can form text this way (`best` and `portable` always).
bool formerLevelAvailable(FormerLevel level) noexcept;

/// The level a forced one stands for, or, for `best`, the widest available.
FormerLevel resolvedFormerLevel(FormerLevel level) noexcept;

/// The level's name, for test and benchmark labels.
const char* formerLevelName(FormerLevel level) noexcept;

} // namespace phi
