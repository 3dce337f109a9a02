// The whole list up to the last candidate, 2147483647, and its line of up to 25 GB, as the
// program makes them: the same on one thread and on several, the line of the right length and
// ending, against counts formed independently from the factorisation of n.
#include "coprime_count_reference.hpp"
#include "numtheory/coprimes_up_to.hpp"
#include "numtheory/gcd.hpp"
#include "numtheory/list/list_tuning.hpp"
#include "numtheory/phi_line.hpp"

#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace phi {
namespace {

using testing_support::countCoprimeUpTo;

constexpr std::uint64_t lastCandidate = 2147483647;

// A digest of a byte stream, eight bytes at a time whatever the writes' sizes, the count of its
// bytes and its last bytes: a line of 25 GB is compared without being kept.
class DigestDevice final : public ByteSink {
public:
    WriteResult write(const char* data, std::size_t size) override {
        std::size_t i = 0;
        for (; pendingSize_ != 0 && i < size; ++i) {
            take(data[i]);
        }
        for (; i + 8 <= size; i += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, data + i, 8);
            mix(word);
        }
        for (; i < size; ++i) {
            take(data[i]);
        }
        bytes_ += size;
        const std::size_t kept = std::min<std::size_t>(size, 64);
        tail_ = (tail_ + std::string(data + size - kept, kept))
                    .substr(tail_.size() + kept > 64 ? tail_.size() + kept - 64 : 0);
        return {size, 0};
    }
    bool isTerminal() override { return false; }

    std::uint64_t digest() const {
        std::uint64_t hash = hash_;
        for (std::size_t i = 0; i < pendingSize_; ++i) {
            hash = (hash ^ static_cast<unsigned char>(pending_[i])) * 0x100000001B3ULL;
        }
        return hash;
    }
    std::uint64_t bytes() const { return bytes_; }
    const std::string& tail() const { return tail_; }

private:
    void mix(std::uint64_t word) noexcept {
        hash_ = (hash_ ^ word) * 0x100000001B3ULL;
        hash_ ^= hash_ >> 29;
    }
    void take(char byte) noexcept {
        pending_[pendingSize_++ % 8] = byte;
        if (pendingSize_ == 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, pending_, 8);
            mix(word);
            pendingSize_ = 0;
        }
    }

    char pending_[8] = {};
    std::size_t pendingSize_ = 0;
    std::uint64_t hash_ = 14695981039346656037ULL;
    std::uint64_t bytes_ = 0;
    std::string tail_;
};

std::uint64_t wordsDigest(const CoprimeList& list) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const std::uint64_t word : list.words()) {
        hash = (hash ^ word) * 0x100000001B3ULL;
        hash ^= hash >> 29;
    }
    return hash;
}

// The line's length from the counts alone: the head, every entry's digits and separator, the
// brackets and the newline.
std::uint64_t lineLength(std::uint64_t n) {
    const std::uint64_t count = countCoprimeUpTo(n, lastCandidate);
    std::uint64_t bytes = std::string("phi: ").size() + std::to_string(count).size() + 4 + 2;
    std::uint64_t below = 0;
    for (std::uint64_t digits = 1, power = 10; digits <= 10; ++digits, power *= 10) {
        const std::uint64_t upTo = countCoprimeUpTo(n, std::min(power - 1, lastCandidate));
        bytes += (upTo - below) * (digits + 2);
        below = upTo;
    }
    return bytes - 2; // no separator before the first entry
}

class CandidateCap : public testing::TestWithParam<std::uint64_t> {
protected:
    void TearDown() override { setListTuning(ListTuning{}); }
};

TEST_P(CandidateCap, TheListAndItsLineAreTheSameOnOneThreadAndOnSeveral) {
    const std::uint64_t n = GetParam();
    const std::uint64_t expectedBytes = lineLength(n);
    std::uint64_t listDigest = 0;
    std::uint64_t lineDigest = 0;
    for (const unsigned threads : {1U, 2U, 3U, 15U}) {
        ListTuning tuning;
        tuning.threadLimit = threads;
        tuning.forcedThreads = threads;
        setListTuning(tuning);
        const CoprimeList list = coprimesUpTo(n);
        ASSERT_EQ(list.length(), countCoprimeUpTo(n, lastCandidate)) << threads << " threads";
        DigestDevice device;
        {
            OutputStream stream(device);
            writePhiLine(list, stream);
            ASSERT_TRUE(stream.flush());
        }
        EXPECT_EQ(device.bytes(), expectedBytes) << threads << " threads";
        const std::uint64_t lastEntry = testing_support::lastCoprimeUpTo(n, lastCandidate);
        const std::string ending = ", " + std::to_string(lastEntry) + "]\n";
        EXPECT_EQ(device.tail().substr(device.tail().size() - ending.size()), ending);
        if (threads == 1) {
            listDigest = wordsDigest(list);
            lineDigest = device.digest();
        } else {
            EXPECT_EQ(wordsDigest(list), listDigest) << threads << " threads";
            EXPECT_EQ(device.digest(), lineDigest) << threads << " threads";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    WholeScan, CandidateCap,
    testing::Values(2147483647U,            // prime: every candidate but itself
                    9838236521415862560U)); // 2^5 * 3 * 5 * ... * 47, above 2^63

} // namespace
} // namespace phi
