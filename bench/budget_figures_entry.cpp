// phi that reports, after its run, what its memory budget saw: the most its blocks took at once,
// and how often it read the memory limits and how long the reads took. What bench/memory_table
// sets against the kernel's count of the process.
#include "app/process_frame.hpp"
#include "platform/memory/memory_budget.hpp"
#include "platform/memory/memory_limits.hpp"

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>

namespace {

std::atomic<std::uint64_t> reads{0};
std::atomic<std::uint64_t> readNanoseconds{0};

phi::platform::MemoryLimits timedRead(std::uint64_t blockBytes) noexcept {
    const auto start = std::chrono::steady_clock::now();
    const phi::platform::MemoryLimits limits = phi::platform::readMemoryLimits(blockBytes);
    const auto took = std::chrono::steady_clock::now() - start;
    reads.fetch_add(1);
    readNanoseconds.fetch_add(static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(took).count()));
    return limits;
}

} // namespace

int main(int argc, char** argv) {
    phi::platform::armMemoryBudgetWith(timedRead);
    const int status = phi::runProcess(argc, argv);
    std::fprintf(stderr,
                 "budget: most taken %" PRIu64 " bytes, %" PRIu64 " reads in %" PRIu64 " us\n",
                 phi::platform::mostBudgetTaken(), reads.load(), readNanoseconds.load() / 1000);
    return status;
}
