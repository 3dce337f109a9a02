// Worker threads on POSIX: pthreads with small stacks; the affinity mask on Linux.
#include "platform/worker_threads.hpp"

#include <algorithm>
#include <array>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__linux__)
#include <sched.h>
#endif

namespace phi::platform {

namespace {

// A worker needs a few tens of kilobytes (the vector kernel's batch, an exception in flight);
// the sanitizers' instrumentation multiplies a frame's size.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t workerStackBytes = std::size_t{4} << 20;
#else
constexpr std::size_t workerStackBytes = std::size_t{256} << 10;
#endif

struct Start {
    WorkerTask task;
    void* context;
};

void* runStart(void* start) {
    const auto* what = static_cast<const Start*>(start);
    what->task(what->context);
    return nullptr;
}

} // namespace

unsigned usableProcessors() noexcept {
#if defined(__linux__)
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
        return static_cast<unsigned>(std::max(CPU_COUNT(&mask), 1));
    }
#endif
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1U;
}

bool addressSpaceLimited() noexcept {
    rlimit limit{};
    return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

unsigned threadCostFactor() noexcept {
    return 1;
}

void ownDescriptorTable() noexcept {
#if defined(__linux__)
    static_cast<void>(unshare(CLONE_FILES)); // only a speed-up: refused, the shared one serves
#endif
}

unsigned runOnWorkerThreads(unsigned wanted, WorkerTask task, void* context) noexcept {
    std::array<pthread_t, largestWorkerCount> threads;
    const Start start{task, context};
    const unsigned extra = std::min(wanted > 0 ? wanted - 1 : 0U, largestWorkerCount);
    unsigned started = 0;
    pthread_attr_t attributes;
    const bool configured = pthread_attr_init(&attributes) == 0;
    if (configured) {
        static_cast<void>(pthread_attr_setstacksize(&attributes, workerStackBytes));
        for (; started < extra; ++started) {
            if (pthread_create(&threads[started], &attributes, runStart,
                               const_cast<Start*>(&start)) != 0) {
                break; // the system's limit: the threads started so far share the work
            }
        }
        pthread_attr_destroy(&attributes);
    }
    task(context);
    for (unsigned i = 0; i < started; ++i) {
        pthread_join(threads[i], nullptr);
    }
    return started + 1;
}

} // namespace phi::platform
