// What FLINT's FFT multiplication calls for memory and threads, supplied by this program: its
// blocks counted by the memory budget, its threads started as the program starts all of its own.
//
// FLINT's own memory manager knows no budget, and its thread pool waits forever for a thread the
// system refused to start. Its FFT uses only a few entry points of both, and uses them one way:
// the calling thread requests helpers, wakes each with a worker and an argument, runs a worker
// of its own and then waits for each helper in turn. The workers share their rows through a
// counter behind a mutex, so whichever thread runs a worker does its share, and each worker has
// scratch space of its own, so no two threads may run the same one.
//
// Here the helpers are threads started once for a whole computation (withMultiplicationThreads),
// which wait between FLINT's passes: a squaring makes some seven passes, and starting threads for
// each would cost more than small squarings gain (a thread takes some 60 us to start and join on
// Linux, some 870 us under Wine). A woken worker is taken by the first helper free; one that no
// helper has taken when the calling thread comes to wait for it is run by the calling thread
// itself, so a thread the system refused to start means fewer threads, never a lost worker. A
// helper's own requests get no helpers.
#include "numtheory/power/squaring/flint_runtime.hpp"

#include "failure/fatal_failure.hpp"
#include "failure/out_of_memory_error.hpp"
#include "platform/memory/number_memory.hpp"
#include "platform/worker_threads.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include <gmp.h>

namespace phi {

namespace {

// FLINT's slong is GMP's signed limb: 32 bits on a 32-bit target, 64 on the others.
using FlintLong = mp_limb_signed_t;
using FlintWorker = void (*)(void*);

constexpr unsigned mostHelpers = platform::largestWorkerCount;

enum class SlotState { free, taken, done };

struct Slot {
    FlintWorker worker = nullptr;
    void* argument = nullptr;
    SlotState state = SlotState::done;
};

// The helpers of the computation under way: `planned` is atomic, `caller`, `work` and `context`
// are set before the helpers start, and the rest is guarded by `lock`.
struct Helpers {
    std::mutex lock;
    std::condition_variable workReady; // helpers wait here for a woken worker
    std::condition_variable slotDone;  // the calling thread waits here for a helper's worker
    std::array<Slot, mostHelpers> slots{};
    std::array<int, mostHelpers> handles{};
    unsigned requested = 0;
    bool finished = false;
    std::thread::id caller;
    // The helpers FLINT plans for, fixed for the whole computation: FLINT sizes its scratch by
    // them before it asks for them, and a helper that never started leaves its workers to the
    // calling thread.
    std::atomic<unsigned> planned{0};
    void (*work)(void*) = nullptr;
    void* context = nullptr;
};

Helpers shared;
thread_local bool onHelper = false;

// Runs the slot's worker, taken by this thread under the lock, and marks it done.
void runSlot(std::unique_lock<std::mutex>& held, Slot& slot) {
    slot.state = SlotState::taken;
    held.unlock();
    slot.worker(slot.argument);
    held.lock();
    slot.state = SlotState::done;
    shared.slotDone.notify_one();
}

void helperLoop() {
    onHelper = true;
    std::unique_lock held(shared.lock);
    while (true) {
        Slot* free = nullptr;
        for (unsigned k = 0; k < shared.requested && free == nullptr; ++k) {
            if (shared.slots[k].state == SlotState::free) {
                free = &shared.slots[k];
            }
        }
        if (free != nullptr) {
            runSlot(held, *free);
        } else if (shared.finished) {
            return;
        } else {
            shared.workReady.wait(held);
        }
    }
}

void runRole(void* /*context*/) noexcept {
    if (std::this_thread::get_id() != shared.caller) {
        helperLoop();
        return;
    }
    shared.work(shared.context);
    const std::lock_guard held(shared.lock);
    shared.finished = true;
    shared.workReady.notify_all();
}

// A block's size is kept in front of it, since FLINT frees without saying the size.
constexpr std::size_t header = alignof(std::max_align_t);

} // namespace

void withMultiplicationThreads(unsigned threads, void (*work)(void*), void* context) noexcept {
    const unsigned wanted = std::clamp(threads, 1U, mostHelpers + 1);
    if (wanted < 2) {
        work(context);
        return;
    }
    shared.caller = std::this_thread::get_id();
    shared.finished = false;
    shared.requested = 0;
    shared.planned.store(wanted - 1);
    shared.work = work;
    shared.context = context;
    platform::runOnWorkerThreads(wanted, runRole, nullptr);
    shared.planned.store(0);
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
    void* block = total < size ? nullptr : phi::acquireNumberMemory(total);
    if (block == nullptr) {
        phi::endRunWithFailure(phi::outOfMemoryError());
    }
    *static_cast<std::size_t*>(block) = total;
    // FLINT writes its blocks whole, and on one or two threads one call that makes them resident
    // costs less than a fault per page: phi 65537 100000007 took 2.39 s for 2.45 on one processor,
    // 1.80 for 1.97 on two. On more, the FFT's threads fault their pages in parallel, and the one
    // call of the calling thread was slower (1.25 s for 1.21 on 15).
    if (phi::shared.planned.load(std::memory_order_relaxed) < 2) {
        phi::readyNumberPages(block, total);
    }
    return static_cast<unsigned char*>(block) + phi::header;
}

void flint_free(void* pointer) {
    if (pointer != nullptr) {
        auto* block = static_cast<unsigned char*>(pointer) - phi::header;
        phi::releaseNumberMemory(block, *reinterpret_cast<std::size_t*>(block));
    }
}

// The small-prime FFT's buffers and tables, aligned to `alignment` (a power of two): the block
// from flint_malloc is that much larger, and the aligned start keeps the block's own start just
// in front of it.
void* flint_aligned_alloc(std::size_t alignment, std::size_t size) {
    const std::size_t slack = std::max(alignment, sizeof(void*));
    if (size > SIZE_MAX - 2 * slack) {
        phi::endRunWithFailure(phi::outOfMemoryError());
    }
    auto* block = static_cast<unsigned char*>(flint_malloc(size + 2 * slack));
    const auto start = reinterpret_cast<std::uintptr_t>(block) + slack;
    auto* aligned = reinterpret_cast<unsigned char*>(start - start % slack + slack);
    reinterpret_cast<void**>(aligned)[-1] = block;
    return aligned;
}

void flint_aligned_free(void* pointer) {
    if (pointer != nullptr) {
        flint_free(static_cast<void**>(pointer)[-1]);
    }
}

// FLINT raises an error only on a size its multiplication does not take, which the power never
// asks for: should it happen all the same, the run ends as on exhausted memory, never with a
// wrong power.
[[noreturn]] void flint_throw(int /*kind*/, const char* /*format*/, ...) {
    phi::endRunWithFailure(phi::outOfMemoryError());
}

// Reached only by FLINT's debugging output, which is compiled out.
int flint_printf(const char* /*format*/, ...) {
    return 0;
}

// The threads FLINT may plan for: the helpers and the calling thread.
int flint_get_num_threads() {
    return phi::onHelper ? 1 : static_cast<int>(phi::shared.planned.load()) + 1;
}

// Up to limit - 1 helpers, the calling thread being the last of the limit. While the calling
// thread's helpers are out, its own worker's requests get none, as a helper's do.
phi::FlintLong flint_request_threads(int** handles, phi::FlintLong limit) {
    auto& helpers = phi::shared;
    *handles = helpers.handles.data();
    if (phi::onHelper || limit < 2) {
        return 0;
    }
    const std::lock_guard held(helpers.lock);
    if (helpers.requested != 0) {
        return 0;
    }
    const unsigned count = static_cast<unsigned>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(limit - 1), helpers.planned.load()));
    for (unsigned i = 0; i < count; ++i) {
        helpers.handles[i] = static_cast<int>(i);
        helpers.slots[i].state = phi::SlotState::done;
    }
    helpers.requested = count;
    return static_cast<phi::FlintLong>(count);
}

void flint_give_back_threads(int* /*handles*/, phi::FlintLong count) {
    if (count > 0) {
        const std::lock_guard held(phi::shared.lock);
        phi::shared.requested = 0;
    }
}

void thread_pool_wake(void* /*pool*/, int handle, int /*maxWorkers*/, phi::FlintWorker worker,
                      void* argument) {
    auto& helpers = phi::shared;
    const std::lock_guard held(helpers.lock);
    auto& slot = helpers.slots[static_cast<unsigned>(handle)];
    slot.worker = worker;
    slot.argument = argument;
    slot.state = phi::SlotState::free;
    helpers.workReady.notify_one();
}

// Returns once the worker is done: run here if no helper has taken it yet.
void thread_pool_wait(void* /*pool*/, int handle) {
    auto& helpers = phi::shared;
    std::unique_lock held(helpers.lock);
    auto& slot = helpers.slots[static_cast<unsigned>(handle)];
    while (slot.state != phi::SlotState::done) {
        if (slot.state == phi::SlotState::free) {
            phi::runSlot(held, slot);
        } else {
            helpers.slotDone.wait(held);
        }
    }
}

} // extern "C"
