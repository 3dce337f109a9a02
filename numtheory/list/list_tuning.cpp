// The list's sizes in force, and the threads a piece of work is worth.
#include "numtheory/list/list_tuning.hpp"

#include "platform/worker_threads.hpp"

#include <algorithm>

namespace phi {

namespace {

ListTuning tuningInForce;

} // namespace

// Returns a reference to the one shared object, so a later setListTuning shows through it.
const ListTuning& listTuning() noexcept {
    return tuningInForce;
}

void setListTuning(const ListTuning& tuning) noexcept {
    tuningInForce = tuning;
}

unsigned threadsWorthHaving(std::uint32_t candidates, std::uint32_t perThread) noexcept {
    // A perThread of 0 counts as 1, avoiding division by zero. At 4194304 each, 10000000
    // candidates are worth 2 threads.
    const std::uint32_t worth = candidates / std::max(perThread, std::uint32_t{1});
    if (worth < 2 || tuningInForce.threadLimit < 2 || platform::addressSpaceLimited()) {
        return 1;
    }
    // Past the test above, a forced count overrides both worth and threadLimit; only the worker
    // maximum plus the calling thread bounds it.
    if (tuningInForce.forcedThreads != 0) {
        return std::min(tuningInForce.forcedThreads, platform::largestWorkerCount + 1);
    }
    return std::min({worth, platform::usableProcessors(), tuningInForce.threadLimit,
                     platform::largestWorkerCount + 1});
}

} // namespace phi
