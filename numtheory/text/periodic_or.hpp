// The inner loop of a dense block's text: a template ORed with a short pattern repeated over it.
#pragma once

#include "numtheory/text/former_level.hpp"

#include <cstddef>

namespace phi {

/// Stores out[i] = text[i] | period[i % periodBytes] for i below `bytes`, in chunks of 64 bytes:
/// up to 63 bytes past `bytes` are stored too, and read from `text`. `periodBytes` is a multiple
/// of 64, and `period` holds periodBytes + 64 bytes, its first 64 repeated at the end.
using PeriodicOr = void (*)(char* out, const char* text, std::size_t bytes, const char* period,
                            std::size_t periodBytes) noexcept;

void periodicOrPortable(char* out, const char* text, std::size_t bytes, const char* period,
                        std::size_t periodBytes) noexcept;
#if defined(PHI_X86_64_VECTORS)
void periodicOrAvx2(char* out, const char* text, std::size_t bytes, const char* period,
                    std::size_t periodBytes) noexcept;
void periodicOrAvx512(char* out, const char* text, std::size_t bytes, const char* period,
                      std::size_t periodBytes) noexcept;
#endif

/// The loop of a level that formerLevelAvailable() accepts.
PeriodicOr periodicOrFor(FormerLevel level) noexcept;

} // namespace phi
