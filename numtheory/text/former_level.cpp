// The choice of the dense blocks' loop: what the build has, what the processor has.
#include "numtheory/text/former_level.hpp"

#include "numtheory/text/entry_places.hpp"
#include "numtheory/text/periodic_or.hpp"
#include "platform/processor_features.hpp"

#include <initializer_list>

namespace phi {

// Turns a level into the functions that run: availability joins what the build has with what the
// processor reports, `best` is resolved to a concrete level, and the two pickers resolve first,
// then return a function pointer.
bool formerLevelAvailable(FormerLevel level) noexcept {
    switch (level) {
    case FormerLevel::best:
    case FormerLevel::portable:
        return true;
#if defined(PHI_X86_64_VECTORS)
    case FormerLevel::avx2:
        return platform::processorFeatures().avx2;
    case FormerLevel::avx512:
        return platform::processorFeatures().avx512;
#else
    case FormerLevel::avx2:
    case FormerLevel::avx512:
        return false;
#endif
    }
    return false;
}

// A forced level comes back unchecked, so ask formerLevelAvailable() first; the result is never
// `best`.
FormerLevel resolvedFormerLevel(FormerLevel level) noexcept {
    if (level != FormerLevel::best) {
        return level;
    }
    // Widest first, as the first available wins: a processor with both gets avx512.
    for (const FormerLevel widest : {FormerLevel::avx512, FormerLevel::avx2}) {
        if (formerLevelAvailable(widest)) {
            return widest;
        }
    }
    return FormerLevel::portable;
}

const char* formerLevelName(FormerLevel level) noexcept {
    switch (level) {
    case FormerLevel::best:
        return "best";
    case FormerLevel::portable:
        return "portable";
    case FormerLevel::avx2:
        return "avx2";
    case FormerLevel::avx512:
        return "avx512";
    }
    return "unknown";
}

PeriodicOr periodicOrFor(FormerLevel level) noexcept {
    switch (resolvedFormerLevel(level)) {
#if defined(PHI_X86_64_VECTORS)
    case FormerLevel::avx2:
        return periodicOrAvx2;
    case FormerLevel::avx512:
        return periodicOrAvx512;
#endif
    // Takes `portable` and, in a build without the vector loops, a forced avx2 or avx512 too.
    default:
        return periodicOrPortable;
    }
}

EntryPlaces entryPlacesFor(FormerLevel level) noexcept {
#if defined(PHI_X86_64_VECTORS)
    // Only avx512 lists places; avx2 and portable get null, so BlockFormer goes bit by bit.
    if (resolvedFormerLevel(level) == FormerLevel::avx512) {
        return entryPlacesAvx512;
    }
#else
    static_cast<void>(level);
#endif
    return nullptr;
}

} // namespace phi
