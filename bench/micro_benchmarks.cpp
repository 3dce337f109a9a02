// Micro-benchmarks: the sieve per candidate beside a plain Euclid loop, the list and its line on
// threads against one, the list's text alone at each level beside a plain store loop, the phi line
// per element, and the full power of the two-argument command.
#include "console/output_stream.hpp"
#include "console/ranged_text.hpp"
#include "numtheory/coprimes_up_to.hpp"
#include "numtheory/gcd.hpp"
#include "numtheory/list/list_tuning.hpp"
#include "numtheory/phi_line.hpp"
#include "numtheory/power/big_int.hpp"
#include "numtheory/power/parallel_power.hpp"
#include "numtheory/text/line_tuning.hpp"
#include "numtheory/text/list_text.hpp"
#include "platform/byte_sink.hpp"
#include "platform/worker_threads.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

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

// The list on `threads` threads.
void onThreads(unsigned threads) {
    ListTuning tuning;
    tuning.threadLimit = threads;
    setListTuning(tuning);
}

// The whole list of n on one thread, per candidate: the sieve with the page faults of a fresh
// bitmap.
void sieve(benchmark::State& state, std::uint64_t n) {
    onThreads(1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(coprimesUpTo(n).length());
    }
    const double candidates = lastCandidateFor(n);
    state.counters["ns_per_candidate"] = benchmark::Counter(
        candidates, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The list of n as the program makes it, or its line to a device that takes everything, on
// `threads` threads. The one-thread run of each comes first and leaves its time for the others'
// speed-up (one-thread time / time) and efficiency (speed-up / threads).
std::map<std::string, double> oneThreadSeconds;

void reportSpeedUp(benchmark::State& state, const std::string& what, unsigned threads,
                   double seconds) {
    if (threads == 1) {
        oneThreadSeconds[what] = seconds;
    }
    const double speedUp = oneThreadSeconds.count(what) != 0 ? oneThreadSeconds[what] / seconds : 0;
    state.counters["threads"] = threads;
    state.counters["speed_up"] = speedUp;
    state.counters["efficiency"] = speedUp / threads;
}

void listOnThreads(benchmark::State& state, std::uint64_t n, unsigned threads) {
    onThreads(threads);
    benchmark::DoNotOptimize(coprimesUpTo(n).length()); // the first large mapping, untimed
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(coprimesUpTo(n).length());
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(state.iterations());
    reportSpeedUp(state, "list" + std::to_string(n), threads, seconds);
    state.counters["ns_per_candidate"] = seconds * 1e9 / lastCandidateFor(n);
}

// A device that takes every byte, as /dev/null does, without a system call.
class Discard final : public ByteSink {
public:
    WriteResult write(const char*, std::size_t size) override { return {size, 0}; }
    bool isTerminal() override { return false; }
};

void phiLine(benchmark::State& state, std::uint64_t n, unsigned threads) {
    onThreads(threads);
    const CoprimeList list = coprimesUpTo(n);
    Discard device;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        OutputStream stream(device);
        writePhiLine(list, stream);
        benchmark::DoNotOptimize(stream.flush());
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(state.iterations());
    reportSpeedUp(state, "line" + std::to_string(n), threads, seconds);
    state.counters["ns_per_element"] = seconds * 1e9 / list.length();
}

// The list's text alone, formed on the calling thread into a window of 1 MiB again and again, as
// into a slot of the ring, at each level, in bytes per second (run it under taskset -c on one
// core). Beside it the plain store loop of as many bytes into the same window (memset, the
// widest stores the C library has): the rate that forming can at best approach.
constexpr std::size_t windowBytes = std::size_t{1} << 20;

void formerAlone(benchmark::State& state, std::uint64_t n, FormerLevel level) {
    if (!formerLevelAvailable(level)) {
        state.SkipWithError("this build or this processor lacks the level");
        return;
    }
    onThreads(1);
    const CoprimeList list = coprimesUpTo(n);
    const ListText text(list, LineTuning{}.partBlocks, level, 1);
    std::vector<char> slot(windowBytes);
    for (auto _ : state) {
        for (std::uint64_t from = 0; from < text.length(); from += windowBytes) {
            const std::uint64_t to = std::min<std::uint64_t>(from + windowBytes, text.length());
            WindowSink sink(slot.data(), static_cast<std::size_t>(to - from));
            text.form(from, to, sink);
        }
        benchmark::DoNotOptimize(slot.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.length()));
}

// As many bytes stored into the same window by a plain loop of 8-byte stores (which the compiler
// widens to the vectors the build targets) or by the C library's memset (its widest stores).
void storeLoop(benchmark::State& state, std::uint64_t n, bool libraryMemset) {
    onThreads(1);
    const std::uint64_t bytes =
        ListText(coprimesUpTo(n), LineTuning{}.partBlocks, FormerLevel::portable, 1).length();
    std::vector<char> slot(windowBytes);
    std::uint64_t fill = 0;
    for (auto _ : state) {
        for (std::uint64_t from = 0; from < bytes; from += windowBytes) {
            const auto size =
                static_cast<std::size_t>(std::min<std::uint64_t>(windowBytes, bytes - from));
            ++fill;
            if (libraryMemset) {
                std::memset(slot.data(), static_cast<int>(fill & 0x7F), size);
            } else {
                for (std::size_t i = 0; i < size; i += 8) {
                    std::memcpy(slot.data() + i, &fill, 8);
                }
            }
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(slot.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes));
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

// The power formed on threads against the number of threads, with the speed-up over one thread
// (GMP's mpz_pow_ui alone) and the efficiency: 999999^1000002 (20 Mbit), 1000^16000000 (160
// Mbit) and 65537^100000006 (1.6 Gbit).
std::map<std::uint64_t, double> powerOneThreadSeconds;

void powerOnThreadsBenchmark(benchmark::State& state, std::uint64_t base, std::uint32_t exponent,
                             unsigned threads) {
    mpz_t x;
    mpz_init_set_ui(x, static_cast<unsigned long>(base));
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        mpz_t power;
        mpz_init(power);
        powerOnThreads(power, x, exponent, threads);
        benchmark::DoNotOptimize(mpz_size(power));
        mpz_clear(power);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(state.iterations());
    mpz_clear(x);
    const std::uint64_t key = base * 4294967296U + exponent;
    if (threads == 1) {
        powerOneThreadSeconds[key] = seconds;
    }
    const double speedUp =
        powerOneThreadSeconds.count(key) != 0 ? powerOneThreadSeconds[key] / seconds : 0;
    state.counters["threads"] = threads;
    state.counters["speed_up"] = speedUp;
    state.counters["efficiency"] = speedUp / threads;
}

// One squaring of an odd number of `limbs` limbs, as the power makes it at that size: GMP's on
// one thread (threads 1), FLINT's FFT on the others (the threshold set to that size). Where
// threads first beat one thread is the threshold for that many threads.
void squaring(benchmark::State& state, std::size_t limbs, unsigned threads) {
    mpz_t x;
    mpz_init(x);
    mpz_setbit(x, static_cast<mp_bitcnt_t>(limbs * GMP_NUMB_BITS));
    mpz_sub_ui(x, x, 1); // all ones
    setThreadedSquaringLimbs(limbs);
    for (auto _ : state) {
        mpz_t square;
        mpz_init(square);
        powerOnThreads(square, x, 2, threads);
        benchmark::DoNotOptimize(mpz_size(square));
        mpz_clear(square);
    }
    setThreadedSquaringLimbs(0);
    mpz_clear(x);
    state.counters["threads"] = threads;
}

void registerAll() {
    const std::pair<const char*, std::uint64_t> ns[] = {
        {"prime_100000007", primeNearE8},
        {"primorial_223092870", primorial23},
        {"above_2^63", aboveTwoTo63},
    };
    for (const auto& [label, n] : ns) {
        const std::string suffix = std::string("/") + label;
        benchmark::RegisterBenchmark(("per_candidate/plain_euclid" + suffix).c_str(), plainEuclid,
                                     n);
        benchmark::RegisterBenchmark(("per_candidate/sieve" + suffix).c_str(), sieve, n)
            ->Unit(benchmark::kMillisecond);
    }
    const unsigned all = platform::usableProcessors();
    const std::set<unsigned> threadCounts{1, 2, 4, 8, all};
    for (const auto& [label, n] : {std::pair{"prime_2147483647", std::uint64_t{2147483647}},
                                   std::pair{"primorial_223092870", primorial23}}) {
        for (const unsigned threads : threadCounts) {
            if (threads > all) {
                continue;
            }
            const std::string name = std::string(label) + "/" + std::to_string(threads);
            benchmark::RegisterBenchmark(("list_on_threads/" + name).c_str(), listOnThreads, n,
                                         threads)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinTime(0.5);
            benchmark::RegisterBenchmark(("line_on_threads/" + name).c_str(), phiLine, n, threads)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(2);
        }
    }
    // The prime's list (every candidate), 223092870's (the primes to 23: no block repeats) and
    // 614889782588491410's (the primes to 47: sparse), and 30 times a prime above the last
    // candidate (a pattern of period 30).
    for (const auto& [label, n] :
         {std::pair{"prime_2147483647", std::uint64_t{2147483647}},
          std::pair{"primorial_223092870", primorial23},
          std::pair{"primorial_614889782588491410", std::uint64_t{614889782588491410U}},
          std::pair{"period_30_64424509770", std::uint64_t{64424509770U}}}) {
        for (const bool libraryMemset : {false, true}) {
            benchmark::RegisterBenchmark(
                ("former_alone/" + std::string(label) + (libraryMemset ? "/memset" : "/store_loop"))
                    .c_str(),
                storeLoop, n, libraryMemset)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
        }
        for (const FormerLevel level :
             {FormerLevel::portable, FormerLevel::avx2, FormerLevel::avx512}) {
            benchmark::RegisterBenchmark(
                ("former_alone/" + std::string(label) + "/" + formerLevelName(level)).c_str(),
                formerAlone, n, level)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
        }
    }
    benchmark::RegisterBenchmark("phi_line/prime_10000019", phiLine, 10000019, 1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("power/999999^1000002_mod_1000003", fullPower)
        ->Unit(benchmark::kMillisecond);
    for (const auto& [label, base, exponent] :
         {std::tuple{"20_Mbit", std::uint64_t{999999}, std::uint32_t{1000002}},
          std::tuple{"160_Mbit", std::uint64_t{1000}, std::uint32_t{16000000}},
          std::tuple{"1.6_Gbit", std::uint64_t{65537}, std::uint32_t{100000006}}}) {
        for (const unsigned threads : threadCounts) {
            if (threads > all) {
                continue;
            }
            auto* registered = benchmark::RegisterBenchmark(
                ("power_on_threads/" + std::string(label) + "/" + std::to_string(threads)).c_str(),
                powerOnThreadsBenchmark, base, exponent, threads);
            registered->Unit(benchmark::kMillisecond)->UseRealTime();
            if (exponent > 50000000) {
                registered->Iterations(1);
            }
        }
    }
    // Squarings of 16 384 to 524 288 limbs (1 to 34 Mbit) on each number of threads.
    for (const std::size_t limbs :
         {std::size_t{1} << 14, std::size_t{1} << 15, std::size_t{1} << 16, std::size_t{1} << 17,
          std::size_t{1} << 18, std::size_t{1} << 19}) {
        for (const unsigned threads : threadCounts) {
            if (threads > all) {
                continue;
            }
            benchmark::RegisterBenchmark(
                ("squaring/" + std::to_string(limbs) + "_limbs/" + std::to_string(threads)).c_str(),
                squaring, limbs, threads)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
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
