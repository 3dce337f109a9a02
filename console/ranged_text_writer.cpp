// A long text formed on several threads into a ring of stretches, written in order.
//
// Every byte's position in the stream is known before any is formed, so the text is cut at fixed
// stream positions into stretches of whole blocks (the stream's buffer size), and stretch s is
// formed into slot s % slots of a ring. A slot passes between the thread that forms it and the
// writer by its turn: 2g while it is free for generation g (stretch g * slots + its index), 2g + 1
// once that stretch is formed and waits to be written. Formers take stretches in order and wait
// for their slot; the writer, one of the threads, writes the stretches in order, block by block
// straight from the ring, and forms its next stretch itself where no former has taken it, so
// that one thread alone still gets through. A write that fails ends every thread's work before
// its next stretch.
#include "console/ranged_text_writer.hpp"

#include "console/stream_text_sink.hpp"
#include "platform/address_wait.hpp"
#include "platform/memory/list_memory.hpp"
#include "platform/spin_pause.hpp"
#include "platform/worker_threads.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <chrono>
#include <limits>

namespace phi {

// The one that may reach into the stream: its state, its pending bytes and its device.
class RangedTextWriter {
public:
    static bool canWriteBlocks(const OutputStream& stream) noexcept {
        return stream.started_ && stream.error_ == 0 && !stream.lineBuffered_;
    }
    static bool toPipe(const OutputStream& stream) noexcept { return stream.toPipe_; }
    static bool raiseCapacity(OutputStream& stream, std::size_t bytes) {
        return stream.raiseCapacity(bytes);
    }
    static bool writeBlock(OutputStream& stream, const char* block, std::size_t size) {
        return stream.writeBlock(block, size);
    }
    static bool tryOnThreads(OutputStream& stream, const RangedText& text, unsigned threads,
                             std::uint64_t stretchBytes, bool& refused);
};

namespace {

constexpr std::size_t blockBytes = OutputStream::bufferSize;
// The writer's slot and one for each thread forming, ten at most (10 MiB of stretches of 1 MiB):
// nine formers outrun any device, /dev/null included, and more only wait.
constexpr unsigned largestSlotCount = 10;
// Six at least, so that few formers can run ahead of the writer's pauses (on two processors
// the line of 2147483647 to /dev/null took 0.66 s so against 0.68 s with three slots).
constexpr unsigned leastSlotCount = 6;
// The stretch of a text formed on one thread.
constexpr std::uint64_t oneThreadStretchBytes = 16 * blockBytes;

// A turn is 32 bits, which platform::waitWhileEqual sleeps on (on Linux a futex at the turn's own
// address: wider words share their waits, and one hand-over would wake every waiting thread).
using Turn = std::uint32_t;
constexpr Turn stopped = std::numeric_limits<Turn>::max();

// Each slot's turn on a cache line of its own, so that handing one slot over disturbs no other,
// with the number of formers asleep on it (more than one where several generations wait).
struct alignas(64) SlotTurn {
    std::atomic<Turn> turn{0};
    std::atomic<unsigned> sleepers{0};
};

struct Ring {
    OutputStream& stream;
    const RangedText& text;
    char* memory;
    unsigned slots;
    std::uint64_t stretchBytes;
    std::uint64_t prefix;    // the stream's pending bytes, which come before the text
    std::uint64_t end;       // the stream position after the text
    std::uint64_t stretches; // of the text, the last possibly short
    bool formersSayDone;     // whether formers tell the text what is done (RangedText::doneBefore)
    std::array<SlotTurn, largestSlotCount> slot{};
    std::atomic<std::uint64_t> nextStretch{0};
    std::atomic<unsigned> formersAwake{0};
    std::atomic<bool> writerAsleep{false};
    std::atomic<bool> writerTaken{false};
    std::atomic<bool> writerAlone{false}; // the formers take no more stretches
    std::atomic<bool> failed{false};
};

// Stretch s goes into slot s mod the slot count (an index far below 2^32 on any target).
std::size_t slotIndex(const Ring& ring, std::uint64_t stretch) noexcept {
    return static_cast<std::size_t>(stretch % ring.slots);
}

char* slotOf(const Ring& ring, std::uint64_t stretch) noexcept {
    return ring.memory + slotIndex(ring, stretch) * ring.stretchBytes;
}

void formStretch(const Ring& ring, std::uint64_t stretch) {
    const std::uint64_t from = std::max(stretch * ring.stretchBytes, ring.prefix);
    const std::uint64_t to = std::min((stretch + 1) * ring.stretchBytes, ring.end);
    WindowSink window(slotOf(ring, stretch) + (from - stretch * ring.stretchBytes),
                      static_cast<std::size_t>(to - from));
    ring.text.form(from - ring.prefix, to - ring.prefix, window);
    assert(window.full());
}

// Wakes the formers asleep on every slot that is free now; one of them is its next former.
void wakeFreedSleepers(Ring& ring) noexcept {
    for (unsigned i = 0; i < ring.slots; ++i) {
        SlotTurn& slot = ring.slot[i];
        if (slot.sleepers.load() != 0 && slot.turn.load() % 2 == 0) {
            platform::wakeWaiters(slot.turn);
        }
    }
}

// Waking a thread costs the waker a good part of a stretch's writing, so the writer wakes a
// sleeping former only when no former is awake; an awake one wakes the others whose slots the
// writer has freed, each time it has formed a stretch and before it goes to sleep itself. (Of the
// writer's store of a turn and its look at the formers awake, and a former's going to sleep and
// its look at the turns, one always sees the other: no freed slot is slept through for good.)
void handOverToFormers(Ring& ring, std::uint64_t stretch, Turn turn) noexcept {
    SlotTurn& slot = ring.slot[slotIndex(ring, stretch)];
    slot.turn.store(turn);
    if (ring.formersAwake.load() == 0 && slot.sleepers.load() != 0) {
        platform::wakeWaiters(slot.turn);
    }
}

// A thread that waits spins this long before it sleeps: a woken thread starts late (on a virtual
// machine some tens of microseconds), and a stretch is written in about twenty, so a thread that
// slept at every turn would leave the writer waiting for it. (The line of 2147483647 to /dev/null
// took 1.0 s without it, 0.67 s with 100 us, 0.65 s with 200 us to 1 ms, on 15 processors.)
constexpr std::chrono::microseconds spinBeforeSleeping{200};

// Spins until the turn is no longer `turn` or the time is up; returns the turn last seen.
Turn spinWhile(const std::atomic<Turn>& slot, Turn turn) noexcept {
    const auto until = std::chrono::steady_clock::now() + spinBeforeSleeping;
    for (unsigned i = 1;; ++i) {
        const Turn now = slot.load(std::memory_order_acquire);
        if (now != turn) {
            return now;
        }
        platform::spinPause();
        if (i % 64 == 0 && std::chrono::steady_clock::now() > until) {
            return now;
        }
    }
}

// Waits until the slot's turn is `free`; false when the writer stopped.
bool awaitSlot(Ring& ring, SlotTurn& slot, Turn free) noexcept {
    Turn turn = slot.turn.load(std::memory_order_acquire);
    if (turn == free) {
        return true;
    }
    if (turn != stopped) {
        turn = spinWhile(slot.turn, turn);
        // A turn that moved on once may need to move on again (another generation's): only the
        // one awaited ends the wait.
        if (turn == free) {
            return true;
        }
    }
    slot.sleepers.fetch_add(1);
    ring.formersAwake.fetch_sub(1);
    wakeFreedSleepers(ring);
    for (; turn != free; turn = slot.turn.load(std::memory_order_acquire)) {
        if (turn == stopped) {
            return false;
        }
        platform::waitWhileEqual(slot.turn, turn);
    }
    ring.formersAwake.fetch_add(1);
    slot.sleepers.fetch_sub(1);
    return true;
}

// Whether a stretch past the text's end stands for a slot of the last lap that has nothing more to
// hold once the writer has written the stretch a lap before it: every slot of that lap but the
// last stretch's, from which the caller puts the text's tail.
bool emptiesSlot(const Ring& ring, std::uint64_t stretch) noexcept {
    return stretch >= ring.slots && stretch + 1 < ring.stretches + ring.slots;
}

// Forms stretch after stretch, each once its slot is free; past the end, gives the last lap's
// slots back to the system as the writer frees them, so that little of the ring is left to unmap
// once the writer is done (unmapping all of it took some 2 ms of the 27 of `phi 100000007`).
void formStretches(Ring& ring) {
    ring.formersAwake.fetch_add(1);
    for (;;) {
        if (ring.writerAlone.load(std::memory_order_relaxed)) {
            break;
        }
        const std::uint64_t stretch = ring.nextStretch.fetch_add(1, std::memory_order_relaxed);
        if (stretch >= ring.stretches) {
            if (!emptiesSlot(ring, stretch)) {
                break;
            }
            if (!awaitSlot(ring, ring.slot[slotIndex(ring, stretch)],
                           static_cast<Turn>(2 * (stretch / ring.slots)))) {
                return;
            }
            giveBackListPages(slotOf(ring, stretch), static_cast<std::size_t>(ring.stretchBytes));
            continue;
        }
        const auto free = static_cast<Turn>(2 * (stretch / ring.slots));
        SlotTurn& slot = ring.slot[slotIndex(ring, stretch)];
        if (!awaitSlot(ring, slot, free)) {
            return;
        }
        formStretch(ring, stretch);
        // Unless the writer stopped meanwhile: the turn it set must stay for those waiting.
        Turn expected = free;
        if (!slot.turn.compare_exchange_strong(expected, free + 1)) {
            return;
        }
        if (ring.writerAsleep.load()) { // it may wait for this one
            platform::wakeWaiters(slot.turn);
        }
        wakeFreedSleepers(ring);
        // Its slot was free: the stretch a lap before was written, so every stretch up to it was
        // formed, and the writer never goes back. What the text gives up, this thread does, not
        // the writer, which has the most to do.
        const std::uint64_t done =
            (stretch + 1 - std::min<std::uint64_t>(stretch + 1, ring.slots)) * ring.stretchBytes;
        if (ring.formersSayDone && done > ring.prefix) {
            ring.text.doneBefore(done - ring.prefix);
        }
    }
    ring.formersAwake.fetch_sub(1);
    wakeFreedSleepers(ring);
}

void stopEveryone(Ring& ring) noexcept {
    ring.failed.store(true, std::memory_order_relaxed);
    ring.nextStretch.store(ring.stretches, std::memory_order_relaxed);
    for (unsigned i = 0; i < ring.slots; ++i) {
        ring.slot[i].turn.store(stopped, std::memory_order_release);
        platform::wakeWaiters(ring.slot[i].turn);
    }
}

// Where the writer has slept this often waiting for its stretches, and for one in sixteen of those
// it has written at least, the formers do not get the processors they need (other programs take
// them) and only keep the writer waiting: it forms the rest alone. (On two processors one of which
// another program kept busy, the line of 2147483647 to /dev/null took 4.4 s so against 1.1 s on
// one thread.)
constexpr std::uint64_t sleepsBeforeAlone = 16;

bool formersLagging(std::uint64_t sleeps, std::uint64_t written) noexcept {
    return sleeps >= sleepsBeforeAlone && sleeps * 16 >= written;
}

// Writes every full block of the text in order; the last partial block is left to the caller.
void writeStretches(Ring& ring) {
    if (ring.slots > 1) { // other threads run while this one writes
        platform::ownDescriptorTable();
    }
    std::uint64_t sleeps = 0;
    for (std::uint64_t stretch = 0; stretch < ring.stretches; ++stretch) {
        const auto formed = static_cast<Turn>(2 * (stretch / ring.slots) + 1);
        std::atomic<Turn>& slot = ring.slot[slotIndex(ring, stretch)].turn;
        for (Turn turn = slot.load(std::memory_order_acquire); turn != formed;
             turn = slot.load(std::memory_order_acquire)) {
            // Nothing to write yet: where no thread has taken this stretch, form it here (only
            // this one: while the writer forms, nothing is written), else wait for it.
            std::uint64_t next = stretch;
            if (ring.nextStretch.compare_exchange_strong(next, next + 1,
                                                         std::memory_order_relaxed)) {
                formStretch(ring, stretch);
                slot.store(formed, std::memory_order_relaxed);
                break;
            }
            // Of its saying so and a former's look, and the former's hand-over and its look at
            // the turn, one sees the other.
            if (spinWhile(slot, turn) != turn) {
                continue;
            }
            ring.writerAsleep.store(true);
            if (slot.load() == turn) {
                platform::waitWhileEqual(slot, turn);
            }
            ring.writerAsleep.store(false);
            if (formersLagging(++sleeps, stretch)) {
                ring.writerAlone.store(true, std::memory_order_relaxed);
            }
        }
        const std::uint64_t first = stretch * ring.stretchBytes;
        const std::uint64_t fullEnd =
            std::min(first + ring.stretchBytes, ring.end / blockBytes * blockBytes);
        for (std::uint64_t block = first; block < fullEnd; block += blockBytes) {
            if (!RangedTextWriter::writeBlock(ring.stream, slotOf(ring, stretch) + (block - first),
                                              blockBytes)) {
                stopEveryone(ring);
                return;
            }
        }
        handOverToFormers(ring, stretch, static_cast<Turn>(formed + 1));
    }
}

void runStretches(void* context) noexcept {
    auto& ring = *static_cast<Ring*>(context);
    if (!ring.writerTaken.exchange(true, std::memory_order_relaxed)) {
        writeStretches(ring);
    } else {
        formStretches(ring);
    }
}

} // namespace

// False when the ring's memory is refused: nothing has been done then.
bool RangedTextWriter::tryOnThreads(OutputStream& stream, const RangedText& text, unsigned threads,
                                    std::uint64_t stretchBytes, bool& refused) {
    const std::uint64_t prefix = stream.pending().size();
    const std::uint64_t end = prefix + text.length();
    const std::uint64_t stretches = (end + stretchBytes - 1) / stretchBytes;
    // One thread forms and writes each stretch in turn: it needs one slot.
    const auto slots = static_cast<unsigned>(
        threads == 1 ? 1
                     : std::min<std::uint64_t>(
                           {std::max(threads + std::uint64_t{1}, std::uint64_t{leastSlotCount}),
                            largestSlotCount, stretches}));
    const auto bytes = static_cast<std::size_t>(slots * stretchBytes); // a few MiB
    char* const memory = static_cast<char*>(acquireListMemory(bytes));
    if (memory == nullptr) {
        return false;
    }
    // Only where several form, so that one can be spared: a lone former keeps the writer
    // waiting already (on two processors the line of 2147483647 took 0.77 s, not 0.71 s, with it
    // giving the list's pages back).
    const unsigned running = std::min(threads, slots);
    Ring ring{stream, text, memory, slots, stretchBytes, prefix, end, stretches, running >= 3};
    std::copy_n(stream.pending().data(), prefix, memory);
    stream.dropPending();
    platform::runOnWorkerThreads(running, runStretches, &ring);
    const bool failed = ring.failed.load(std::memory_order_relaxed);
    if (!failed) {
        const std::uint64_t tail = end / blockBytes * blockBytes;
        const std::uint64_t lastStretch = tail / stretchBytes;
        stream.put({slotOf(ring, lastStretch) + (tail - lastStretch * stretchBytes),
                    static_cast<std::size_t>(end - tail)});
    }
    releaseListMemory(memory, bytes);
    refused = failed;
    return true;
}

bool putRangedText(OutputStream& stream, const RangedText& text, unsigned threads,
                   std::size_t stretchBlocks) {
    // Two stretches at least, or the threads have nothing to share. Two threads pay: the writer
    // and one former took the line of 2147483647 to /dev/null in 0.67 s against 1.1 s on one
    // (and where another program holds one of the two processors, the writer soon forms alone).
    // Never into a pipe or a socket: its reader takes far less than one thread forms, so the
    // threads would only wait, and on a busy machine take the processors the reader needs.
    const std::uint64_t stretchBytes = std::uint64_t{stretchBlocks} * blockBytes;
    // A pipe of the default 64 KiB has writer and reader take turns waiting on it; one of 1 MiB
    // keeps both copying (into cat the line of 2147483647 and its writes alone each took some 15
    // to 25 % less time). Only a long line pays for it; where refused, the line goes on as it is.
    if (RangedTextWriter::canWriteBlocks(stream) && RangedTextWriter::toPipe(stream) &&
        text.length() >= longLineBytes) {
        static_cast<void>(RangedTextWriter::raiseCapacity(stream, pipeBytesForLongLine));
    }
    // Formed on one thread, a long text still takes one slot of a ring, of 256 KiB (a second-level
    // cache), and is written from there: formed in the stream's buffer, most of its blocks would
    // be formed aside and copied, the buffer being barely larger than one block's text.
    const bool onThreads = threads >= 2 && !RangedTextWriter::toPipe(stream);
    const std::uint64_t ringStretchBytes = onThreads ? stretchBytes : oneThreadStretchBytes;
    bool refused = false;
    if (text.length() >= 2 * ringStretchBytes && RangedTextWriter::canWriteBlocks(stream) &&
        RangedTextWriter::tryOnThreads(stream, text, onThreads ? threads : 1, ringStretchBytes,
                                       refused)) {
        return !refused;
    }
    try {
        StreamTextSink sink(stream);
        text.form(0, text.length(), sink);
    } catch (const StreamTextSink::Refused&) {
        return false;
    }
    return true;
}

} // namespace phi
