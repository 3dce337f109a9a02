// The phi line formed on several threads: the same bytes in the same writes as on one, whatever
// the stretches, the index's parts and the threads, and the same endings when the device refuses
// a write or the memory for the stretches is refused.
#include "console/errno_exception.hpp"
#include "console/ranged_text_writer.hpp"
#include "former_levels.hpp"
#include "numtheory/list/list_tuning.hpp"
#include "numtheory/phi_line.hpp"
#include "numtheory/text/line_tuning.hpp"
#include "platform/memory/list_memory.hpp"
#include "platform/memory/memory_budget.hpp"
#include "scripted_device.hpp"
#include "support/phi_line_model.hpp"
#include "test_lists.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace phi {
namespace {

using testing_support::coprimesOf;
using testing_support::listOf;
using testing_support::ScriptedDevice;
constexpr std::size_t bufferSize = OutputStream::bufferSize;

// Exactly `threads` threads for any work worth two, however many processors the machine has.
ListTuning threadsOf(unsigned threads) {
    ListTuning tuning;
    tuning.forcedThreads = threads;
    tuning.threadLimit = threads;
    return tuning;
}

struct LineCase {
    const char* name;
    std::vector<std::uint32_t> values;
};

// Lists like those of these n, cut short so that the model stays quick: consecutive runs, runs
// with every small prime struck out, the odd numbers, a semiprime's, a list past a power of ten.
const std::vector<LineCase>& lineCases() {
    static const std::vector<LineCase> cases = {
        {"prime", coprimesOf(1000003, 300000)},
        {"primorial", coprimesOf(223092870, 400000)},
        {"power_of_two", coprimesOf(1048576, 1048576)},
        {"semiprime_near_2_to_the_8", coprimesOf(251 * 257, 200000)},
        {"above_2_to_the_63", coprimesOf(9838236521415862560ULL, 500000)},
        {"past_a_million", coprimesOf(1000003, 1100000)},
    };
    return cases;
}

class ThreadedLine : public testing::Test {
protected:
    void tune(unsigned threads, std::uint32_t stretchBlocks, std::uint32_t partBlocks) {
        setListTuning(threadsOf(threads));
        LineTuning line;
        line.lineCandidatesPerThread = 1;
        line.indexCandidatesPerThread = 1;
        line.lineStretchBlocks = stretchBlocks;
        line.partBlocks = partBlocks;
        setLineTuning(line);
    }
    void TearDown() override {
        setListTuning(ListTuning{});
        setLineTuning(LineTuning{});
        platform::installMemoryBudget(platform::MemoryLimits{});
    }
};

TEST_F(ThreadedLine, IsTheModelsWhateverTheStretchesPartsAndThreads) {
    for (const LineCase& c : lineCases()) {
        const std::string expected = testing_support::phiLineOf({c.values.begin(), c.values.end()});
        const CoprimeList list = listOf(c.values);
        for (const unsigned threads : {1U, 2U, 3U, 9U}) {
            for (const std::uint32_t stretchBlocks : {1U, 3U}) {
                for (const std::uint32_t partBlocks : {1U, 3U, 32U}) {
                    tune(threads, stretchBlocks, partBlocks);
                    ScriptedDevice device;
                    OutputStream stream(device);
                    writePhiLine(list, stream);
                    ASSERT_TRUE(stream.flush());
                    ASSERT_TRUE(device.received == expected)
                        << c.name << " on " << threads << " threads, stretches of " << stretchBlocks
                        << " buffers, parts of " << partBlocks << " blocks";
                    // One write per full buffer, the rest at the flush.
                    ASSERT_EQ(device.callSizes.size(), expected.size() / bufferSize + 1);
                    for (std::size_t i = 0; i + 1 < device.callSizes.size(); ++i) {
                        ASSERT_EQ(device.callSizes[i], bufferSize) << c.name << ", write " << i;
                    }
                }
            }
        }
    }
}

// The line as the list's last use: its bitmap's pages given back, one at a time, as the line's
// threads pass them, while other threads still form later stretches from the words after them.
TEST_F(ThreadedLine, IsTheModelsWhileItsListsPagesAreGivenBack) {
    for (const LineCase& c : lineCases()) {
        const std::string expected = testing_support::phiLineOf({c.values.begin(), c.values.end()});
        for (const unsigned threads : {3U, 4U, 9U}) {
            for (const std::uint32_t stretchBlocks : {1U, 3U}) {
                for (const std::uint32_t partBlocks : {1U, 3U, 32U}) {
                    tune(threads, stretchBlocks, partBlocks);
                    LineTuning line = lineTuning();
                    line.giveBackBytes = listMemoryPageBytes();
                    setLineTuning(line);
                    ScriptedDevice device;
                    OutputStream stream(device);
                    writePhiLine(listOf(c.values), stream);
                    ASSERT_TRUE(stream.flush());
                    ASSERT_TRUE(device.received == expected)
                        << c.name << " on " << threads << " threads, stretches of " << stretchBlocks
                        << " buffers, parts of " << partBlocks << " blocks";
                }
            }
        }
    }
}

// Each level of the dense blocks' loop, on threads that form stretches at once.
class ThreadedLineAtEachLevel : public testing_support::EachFormerLevel {
protected:
    void TearDown() override {
        setListTuning(ListTuning{});
        setLineTuning(LineTuning{});
    }
};

TEST_P(ThreadedLineAtEachLevel, IsTheModelsOnOneTwoThreeAndManyThreads) {
    for (const LineCase& c : lineCases()) {
        const std::string expected = testing_support::phiLineOf({c.values.begin(), c.values.end()});
        const CoprimeList list = listOf(c.values);
        for (const unsigned threads : {1U, 2U, 3U, 9U}) {
            setListTuning(threadsOf(threads));
            LineTuning line;
            line.lineCandidatesPerThread = 1;
            line.indexCandidatesPerThread = 1;
            line.lineStretchBlocks = 2;
            line.partBlocks = 5;
            line.formerLevel = GetParam();
            setLineTuning(line);
            ScriptedDevice device;
            OutputStream stream(device);
            writePhiLine(list, stream);
            ASSERT_TRUE(stream.flush());
            ASSERT_TRUE(device.received == expected) << c.name << " on " << threads << " threads";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, ThreadedLineAtEachLevel,
                         testing::ValuesIn(testing_support::formerLevels),
                         testing_support::formerLevelLabel);

TEST_F(ThreadedLine, ARefusedWriteEndsTheLineAfterExactlyTheBytesBeforeIt) {
    const LineCase& c = lineCases()[1];
    const std::string expected = testing_support::phiLineOf({c.values.begin(), c.values.end()});
    const std::size_t fullBuffers = expected.size() / bufferSize;
    const struct {
        const char* point;
        std::size_t accepted; // buffers written before the refusal
    } points[] = {
        {"the first write", 0},
        {"the first of the second stretch", 3},
        {"the last of a stretch", 5},
        {"one in the middle", fullBuffers / 2},
        {"the last full buffer", fullBuffers - 1},
    };
    for (const auto& point : points) {
        for (const int error : {ENOSPC, EPIPE}) {
            tune(4, 3, 7);
            ScriptedDevice device;
            std::vector<ScriptedDevice::Step> steps(point.accepted, {bufferSize, 0});
            steps.push_back({0, error});
            device.script(steps);
            OutputStream stream(device);
            try {
                writePhiLine(listOf(c.values), stream);
                ADD_FAILURE() << "no failure raised at " << point.point;
            } catch (const ErrnoException& failure) {
                EXPECT_EQ(failure.errorNumber(), static_cast<std::uint32_t>(error)) << point.point;
            }
            EXPECT_TRUE(device.received == expected.substr(0, point.accepted * bufferSize))
                << point.point;
            EXPECT_EQ(device.callSizes.size(), point.accepted + 1) << point.point;
            EXPECT_EQ(stream.errorNumber(), error);
            EXPECT_FALSE(stream.flush());
        }
    }
    // The last partial buffer and the newline wait for the final flush, which is refused.
    tune(4, 3, 7);
    ScriptedDevice device;
    std::vector<ScriptedDevice::Step> steps(fullBuffers, {bufferSize, 0});
    steps.push_back({0, EIO});
    device.script(steps);
    OutputStream stream(device);
    writePhiLine(listOf(c.values), stream);
    EXPECT_EQ(device.callSizes.size(), fullBuffers);
    EXPECT_FALSE(stream.flush());
    EXPECT_EQ(stream.errorNumber(), EIO);
    EXPECT_TRUE(device.received == expected.substr(0, fullBuffers * bufferSize));
}

TEST_F(ThreadedLine, ShortAndInterruptedWritesLoseNoByte) {
    const LineCase& c = lineCases()[0];
    tune(3, 1, 7);
    ScriptedDevice device;
    device.script({{1, 0}, {bufferSize - 1, 0}, {100, 0}, {0, EINTR}, {7, 0}, {0, EINTR}});
    OutputStream stream(device);
    writePhiLine(listOf(c.values), stream);
    EXPECT_TRUE(stream.flush());
    EXPECT_TRUE(device.received == testing_support::phiLineOf({c.values.begin(), c.values.end()}));
}

TEST_F(ThreadedLine, WithoutMemoryForItsStretchesTheLineIsFormedOnOneThread) {
    const LineCase& c = lineCases()[0];
    const CoprimeList list = listOf(c.values);
    // Room for the stream's buffer and the index, not for the stretches of even two threads.
    platform::MemoryLimits limits;
    limits.addressSpace = 64 * bufferSize;
    platform::installMemoryBudget(limits);
    tune(8, 32, 512);
    ScriptedDevice device;
    OutputStream stream(device);
    writePhiLine(list, stream);
    EXPECT_TRUE(stream.flush());
    EXPECT_TRUE(device.received == testing_support::phiLineOf({c.values.begin(), c.values.end()}));
}

// A text that takes a while to form, whichever thread forms it, and says which thread formed
// each stretch.
class SlowText final : public RangedText {
public:
    explicit SlowText(std::uint64_t length) : length_(length) {}
    std::uint64_t length() const noexcept override { return length_; }
    void form(std::uint64_t from, std::uint64_t to, TextSink& sink) const override {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            formedBy_.emplace_back(from, std::this_thread::get_id());
        }
        for (std::uint64_t i = from; i < to; ++i) {
            sink.put(std::string_view(&byteAt(i), 1));
        }
    }
    static const char& byteAt(std::uint64_t i) noexcept {
        static const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789";
        return letters[static_cast<std::size_t>(i * 7 % letters.size())];
    }
    std::vector<std::pair<std::uint64_t, std::thread::id>> formedBy() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return formedBy_;
    }

private:
    std::uint64_t length_;
    mutable std::mutex mutex_;
    mutable std::vector<std::pair<std::uint64_t, std::thread::id>> formedBy_;
};

// A text that checks the writer's word: no stretch before a position it was told is done is
// formed after, or is still being formed when it is told.
class DoneCheckingText final : public RangedText {
public:
    explicit DoneCheckingText(std::uint64_t length) : length_(length) {}
    std::uint64_t length() const noexcept override { return length_; }
    void form(std::uint64_t from, std::uint64_t to, TextSink& sink) const override {
        checkNotDone(from);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        for (std::uint64_t i = from; i < to; ++i) {
            sink.put(std::string_view(&SlowText::byteAt(i), 1));
        }
        checkNotDone(from);
    }
    void doneBefore(std::uint64_t position) const noexcept override {
        const std::lock_guard<std::mutex> lock(mutex_);
        done_ = std::max(done_, position);
    }
    std::uint64_t done() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return done_;
    }
    std::vector<std::uint64_t> formedWhenDone() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return formedWhenDone_;
    }

private:
    void checkNotDone(std::uint64_t from) const {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (from < done_) {
            formedWhenDone_.push_back(from);
        }
    }
    std::uint64_t length_;
    mutable std::mutex mutex_;
    mutable std::uint64_t done_ = 0;
    mutable std::vector<std::uint64_t> formedWhenDone_;
};

TEST(ThreadedLineDoneBefore, IsSaidOnlyOfStretchesNoThreadFormsAgain) {
    for (const unsigned threads : {3U, 4U, 9U}) {
        const DoneCheckingText text(200 * bufferSize + 77);
        ScriptedDevice device;
        OutputStream stream(device);
        ASSERT_EQ(stream.put("["), 1U);
        ASSERT_TRUE(putRangedText(stream, text, threads, 1));
        ASSERT_TRUE(stream.flush());
        ASSERT_EQ(device.received.size(), text.length() + 1);
        EXPECT_TRUE(text.formedWhenDone().empty())
            << text.formedWhenDone().size() << " stretches formed from before a done position on "
            << threads << " threads, the first from byte " << text.formedWhenDone().front();
        // Said at all (where the formers lag, the writer forms the rest and says nothing more).
        EXPECT_GT(text.done(), 0U) << threads << " threads";
    }
}

// The thread of its first write is the line's writer (the last, the flush's, is the caller's).
class WriterThreadDevice final : public ByteSink {
public:
    WriteResult write(const char* data, std::size_t size) override {
        if (received.empty()) {
            writer = std::this_thread::get_id();
        }
        received.append(data, size);
        return {size, 0};
    }
    bool isTerminal() override { return false; }
    std::string received;
    std::thread::id writer;
};

// Formers that cannot keep up (another program holds the processors) would keep the writer
// waiting stretch after stretch: it forms the rest of the line alone, the bytes unchanged.
TEST(ThreadedLineWithLaggingFormers, LeavesTheRestToTheWriter) {
    constexpr std::uint64_t stretches = 120;
    const SlowText text(stretches * bufferSize + 123);
    WriterThreadDevice device;
    OutputStream stream(device);
    ASSERT_EQ(stream.put("["), 1U); // a line's text follows its start
    ASSERT_TRUE(putRangedText(stream, text, 3, 1));
    ASSERT_TRUE(stream.flush());
    std::string expected = "[";
    for (std::uint64_t i = 0; i < text.length(); ++i) {
        expected += SlowText::byteAt(i);
    }
    ASSERT_TRUE(device.received == expected);
    // From some stretch on, every one was formed where it was written, a quarter of the line at
    // least (on a loaded machine the writer may take a while to find its formers lagging, where
    // it sleeps less); before, others formed some.
    auto formed = text.formedBy();
    std::sort(formed.begin(), formed.end());
    std::size_t alone = 0;
    while (alone < formed.size() && formed[formed.size() - 1 - alone].second == device.writer) {
        ++alone;
    }
    EXPECT_GE(alone, stretches / 4) << "of " << formed.size() << " stretches";
    EXPECT_TRUE(std::any_of(formed.begin(), formed.end(),
                            [&](const auto& stretch) { return stretch.second != device.writer; }));
}

} // namespace
} // namespace phi
