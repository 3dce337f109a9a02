// Report parsing, the tally and the parallel loop of the sweep drivers.
#include "hardening/sweep_support.hpp"

#include <algorithm>
#include <sstream>

namespace phi::hardening {

// A blank line still yields an entry, an empty one, so callers check the number of fields before
// indexing.
std::vector<std::vector<std::string>> reportLines(const std::string& report) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(report);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> fields;
        std::string word;
        while (words >> word) {
            fields.push_back(word);
        }
        lines.push_back(fields);
    }
    return lines;
}

ReportEnd reportEnd(const std::string& report) {
    ReportEnd end;
    for (const auto& fields : reportLines(report)) {
        // The size check keeps indexes 2, 4 and 6 in range: "end a 12 b 0 c 1" gives 12
        // allocations, 0 live and untracked true. Should several lines match, the last one wins.
        if (fields.size() == 7 && fields[0] == "end") {
            end.present = true;
            end.allocations = std::stoull(fields[2]);
            end.live = std::stoull(fields[4]);
            end.untracked = fields[6] != "0";
        }
    }
    return end;
}

void SweepTally::fault(const std::string& where, const std::string& what) {
    // The counter is atomic and needs no lock; the mutex only keeps one fault's text from mixing
    // with another's.
    ++faults_;
    const std::lock_guard<std::mutex> hold(printing_);
    std::printf("FAULT %s\n%s", where.c_str(), what.c_str());
    std::fflush(stdout);
}

int SweepTally::finish(const char* sweep) const {
    std::printf("%s: %llu runs, %llu failure points reached (%llu of them ended the process at "
                "once), %llu faults\n",
                sweep, static_cast<unsigned long long>(runs_.load()),
                static_cast<unsigned long long>(points_.load()),
                static_cast<unsigned long long>(immediateEnds_.load()),
                static_cast<unsigned long long>(faults_.load()));
    // Not the count itself, since a process status keeps only its low eight bits and 256 faults
    // would read as success.
    return faults_ == 0 ? 0 : 1;
}

int SweepTally::finishPass(const char* pass) const {
    std::printf("%s: %llu runs, %llu faults\n", pass, static_cast<unsigned long long>(runs_.load()),
                static_cast<unsigned long long>(faults_.load()));
    return faults_ == 0 ? 0 : 1;
}

void forEachInParallel(std::size_t count, const std::function<void(std::size_t)>& work) {
    // hardware_concurrency may return 0 when unknown, which the clamp raises to one thread.
    const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (std::size_t t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            // The atomic increment hands each index to one thread only. An exception leaving work
            // would end the process.
            for (std::size_t i = next++; i < count; i = next++) {
                work(i);
            }
        });
    }
    // The threads use next, count and work by reference, so all must finish before returning.
    for (std::thread& thread : pool) {
        thread.join();
    }
}

} // namespace phi::hardening
