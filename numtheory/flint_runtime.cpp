// What FLINT's FFT multiplication calls for memory and threads, supplied by this program: its
// blocks counted by the memory budget, its threads started as the program starts all of its own.
//
// FLINT's own memory manager knows no budget, and its thread pool waits forever for a thread the
// system refused to start. Its FFT uses only a few entry points of both, and uses them one way:
// the calling thread requests helpers, wakes each with a worker and an argument, runs a worker
// of its own and then waits for every helper. The workers share their rows through a counter
// behind a mutex, so whichever thread runs a worker does its share. Here the wakes are collected,
// and once the last helper is woken the workers run on that many threads (the calling one among
// them) until each has returned; the caller's own worker then finds the rows done, and the waits
// have nothing left to wait for. A thread the system refuses means fewer threads run the workers,
// never a lost one. Only the thread that called the multiplication requests helpers: a worker's
// own request gets none.
#include "numtheory/flint_runtime.hpp"

#include "failure/fatal_failure.hpp"
#include "failure/out_of_memory_error.hpp"
#include "platform/memory_budget.hpp"
#include "platform/worker_threads.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace phi {

namespace {

// FLINT's slong is the signed limb: 64 bits on every target this program is built for.
using FlintLong = std::int64_t;
using FlintWorker = void (*)(void*);

std::atomic<unsigned> multiplicationThreads{1};
thread_local bool onHelper = false;

struct Wake {
    FlintWorker worker = nullptr;
    void* argument = nullptr;
};

// The helpers of the one multiplication under way; only its calling thread touches them
// outside runOnWorkerThreads, which orders everything its threads do before its return.
struct Helpers {
    std::array<int, platform::largestWorkerCount> handles{};
    std::array<Wake, platform::largestWorkerCount> wakes{};
    unsigned requested = 0;
    unsigned woken = 0;
    std::atomic<unsigned> next{0};
};

Helpers helpers;

void runWakes(void* context) noexcept {
    auto& all = *static_cast<Helpers*>(context);
    onHelper = true;
    for (unsigned k = all.next.fetch_add(1); k < all.requested; k = all.next.fetch_add(1)) {
        all.wakes[k].worker(all.wakes[k].argument);
    }
    onHelper = false;
}

// A block's size is kept in front of it, since FLINT frees without saying the size.
constexpr std::size_t header = alignof(std::max_align_t);

} // namespace

void setMultiplicationThreads(unsigned threads) noexcept {
    multiplicationThreads.store(std::clamp(threads, 1U, platform::largestWorkerCount),
                                std::memory_order_relaxed);
}

} // namespace phi

// FLINT's entry points, by FLINT's names and C linkage.
extern "C" {

struct PhiFlintPoolStandIn {
    int unused;
};
// FLINT's code names the pool it wakes and waits on; there is only the one here.
PhiFlintPoolStandIn global_thread_pool[1];

void* flint_malloc(std::size_t size) {
    const std::size_t total = size + phi::header;
    if (total < size || !phi::platform::takeBudget(total)) {
        phi::endRunWithFailure(phi::outOfMemoryError());
    }
    auto* block = static_cast<unsigned char*>(std::malloc(total));
    if (block == nullptr) {
        phi::endRunWithFailure(phi::outOfMemoryError());
    }
    *reinterpret_cast<std::size_t*>(block) = total;
    return block + phi::header;
}

void flint_free(void* pointer) {
    if (pointer == nullptr) {
        return;
    }
    auto* block = static_cast<unsigned char*>(pointer) - phi::header;
    const std::size_t total = *reinterpret_cast<std::size_t*>(block);
    std::free(block);
    phi::platform::returnBudget(total);
}

// The threads FLINT may plan for: the helpers and the calling thread.
int flint_get_num_threads() {
    return phi::onHelper
               ? 1
               : static_cast<int>(phi::multiplicationThreads.load(std::memory_order_relaxed)) + 1;
}

// Up to limit - 1 helpers, the calling thread being the last of the limit. A helper's own
// request gets none and leaves the helpers of the calling thread as they are.
phi::FlintLong flint_request_threads(int** handles, phi::FlintLong limit) {
    auto& helpers = phi::helpers;
    *handles = helpers.handles.data();
    if (phi::onHelper || limit < 2) {
        return 0;
    }
    const unsigned count = static_cast<unsigned>(
        std::min<std::uint64_t>({static_cast<std::uint64_t>(limit - 1),
                                 phi::multiplicationThreads.load(std::memory_order_relaxed),
                                 phi::platform::largestWorkerCount}));
    for (unsigned i = 0; i < count; ++i) {
        helpers.handles[i] = static_cast<int>(i);
    }
    helpers.requested = count;
    helpers.woken = 0;
    return count;
}

void flint_give_back_threads(int* /*handles*/, phi::FlintLong /*count*/) {}

void thread_pool_wake(void* /*pool*/, int handle, int /*maxWorkers*/, phi::FlintWorker worker,
                      void* argument) {
    auto& helpers = phi::helpers;
    helpers.wakes[static_cast<unsigned>(handle)] = phi::Wake{worker, argument};
    // The same helpers may be woken again for a second pass once the first is done.
    if (++helpers.woken == helpers.requested) {
        helpers.woken = 0;
        helpers.next.store(0);
        phi::platform::runOnWorkerThreads(helpers.requested, phi::runWakes, &helpers);
    }
}

void thread_pool_wait(void* /*pool*/, int /*handle*/) {}

} // extern "C"
