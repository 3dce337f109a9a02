// Micro-benchmarks: each coprime kernel per candidate beside the plain Euclid loop, the phi-line
// writer per element, and the full power of the two-argument command.
#include "console/output_stream.hpp"
#include "numtheory/big_int.hpp"
#include "numtheory/coprime_kernels.hpp"
#include "numtheory/coprimes_up_to.hpp"
#include "numtheory/gcd.hpp"
#include "numtheory/phi_line.hpp"
#include "platform/byte_sink.hpp"

#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

namespace phi {
namespace {

// A prime near 10^8, the product of the primes up to 23, and a value above 2^63.
constexpr std::uint64_t primeNearE8 = 100000007;
constexpr std::uint64_t primorial23 = 223092870;
constexpr std::uint64_t aboveTwoTo63 = 9223372036854775837U;

// A window of candidates in the upper half of each n's range, so that the values are as large
// as most of a full scan's.
constexpr std::uint32_t window = 1 << 20;

std::uint32_t windowStart(std::uint64_t n) {
    return n > 2147483647 ? 1073741824 : static_cast<std::uint32_t>(n / 2);
}

void reportPerCandidate(benchmark::State& state) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * window);
    state.counters["ns_per_candidate"] = benchmark::Counter(
        static_cast<double>(window),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The loop as first written: Euclid's gcd on 64-bit values for each candidate.
void plainEuclid(benchmark::State& state, std::uint64_t n) {
    const std::uint32_t first = windowStart(n);
    for (auto _ : state) {
        std::uint32_t count = 0;
        for (std::uint32_t k = first; k < first + window; ++k) {
            count += gcd(k, n) == 1 ? 1U : 0U;
        }
        benchmark::DoNotOptimize(count);
    }
    reportPerCandidate(state);
}

// Into a list whose memory is already there, as in most of a long scan, or into a fresh list
// each time, which adds the page faults of its growth.
void kernel(benchmark::State& state, const CoprimeKernel* kernel, std::uint64_t n, bool freshList) {
    const std::uint32_t first = windowStart(n);
    CoprimeList reused;
    for (auto _ : state) {
        CoprimeList fresh;
        CoprimeList& list = freshList ? fresh : reused;
        list.clear();
        kernel->scan(n, first, first + window - 1, list);
        benchmark::DoNotOptimize(list.length());
    }
    reportPerCandidate(state);
}

// A device that takes every byte, as /dev/null does, without a system call.
class Discard final : public ByteSink {
public:
    WriteResult write(const char*, std::size_t size) override { return {size, 0}; }
    bool isTerminal() override { return false; }
};

void phiLine(benchmark::State& state, std::uint64_t n) {
    const CoprimeList list = coprimesUpTo(n);
    Discard device;
    for (auto _ : state) {
        OutputStream stream(device);
        writePhiLine(list, stream);
        benchmark::DoNotOptimize(stream.flush());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * list.length());
    state.counters["ns_per_element"] = benchmark::Counter(
        static_cast<double>(list.length()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// 999999^phi(1000003) in full, then reduced: what the command "phi 999999 1000003" computes.
void fullPower(benchmark::State& state) {
    const BigInt base(999999);
    const BigInt modulus(1000003);
    for (auto _ : state) {
        const BigInt power = base.power(1000002);
        benchmark::DoNotOptimize(power.remainder(modulus).decimalText());
    }
}

void registerAll() {
    const std::pair<const char*, std::uint64_t> ns[] = {
        {"prime_100000007", primeNearE8},
        {"primorial_223092870", primorial23},
        {"above_2^63", aboveTwoTo63},
    };
    for (const auto& [label, n] : ns) {
        const std::string suffix = std::string("/") + label;
        benchmark::RegisterBenchmark(("kernel/plain_euclid" + suffix).c_str(), plainEuclid, n);
        for (const CoprimeKernel& k : runnableCoprimeKernels()) {
            benchmark::RegisterBenchmark(("kernel/" + std::string(k.name) + suffix).c_str(), kernel,
                                         &k, n, false);
            benchmark::RegisterBenchmark(
                ("kernel_fresh_list/" + std::string(k.name) + suffix).c_str(), kernel, &k, n, true);
        }
    }
    benchmark::RegisterBenchmark("phi_line/prime_10000019", phiLine, 10000019);
    benchmark::RegisterBenchmark("phi_line/primorial_223092870", phiLine, primorial23)
        ->Iterations(3);
    benchmark::RegisterBenchmark("power/999999^1000002_mod_1000003", fullPower)
        ->Unit(benchmark::kMillisecond);
}

} // namespace
} // namespace phi

int main(int argc, char** argv) {
    phi::registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
