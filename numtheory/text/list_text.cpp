// The list's text: its index of parts, and a stretch formed block by block.
#include "numtheory/text/list_text.hpp"

#include "numtheory/list/list_tuning.hpp"
#include "numtheory/text/line_tuning.hpp"
#include "numtheory/text/separator.hpp"
#include "platform/memory/list_memory.hpp"
#include "platform/worker_threads.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace phi {

namespace {

// The bytes of each part's text, counted on several threads: a pass over the whole bitmap, which
// on one thread took 22 ms of the line of 2147483647 while the other processors waited.
struct PartCount {
    std::span<const std::uint64_t> words;
    std::uint64_t partCandidates;
    std::span<std::uint64_t> bytes; // one for each part
    std::atomic<std::size_t> next{0};
};

// Parts are taken a run at a time, so that the threads share one counter rarely.
constexpr std::size_t partsPerTake = 256;

void countParts(void* context) noexcept {
    auto& count = *static_cast<PartCount*>(context);
    const std::size_t parts = count.bytes.size();
    for (;;) {
        const std::size_t first = count.next.fetch_add(partsPerTake, std::memory_order_relaxed);
        if (first >= parts) {
            return;
        }
        for (std::size_t part = first; part < std::min(first + partsPerTake, parts); ++part) {
            const std::uint64_t from = count.partCandidates * part;
            count.bytes[part] = entriesTextBytes(count.words, from, from + count.partCandidates);
        }
    }
}

} // namespace

ListText::ListText(const CoprimeList& list, std::size_t partBlocks, FormerLevel level,
                   unsigned threads)
    : ListText(CoprimeList(), &list, partBlocks, level, threads) {}

ListText::ListText(CoprimeList&& list, std::size_t partBlocks, FormerLevel level, unsigned threads)
    : ListText(std::move(list), nullptr, partBlocks, level, threads) {}

// Over `list`, or where it is null over `owned`, which is then its own to give back.
ListText::ListText(CoprimeList owned, const CoprimeList* list, std::size_t partBlocks,
                   FormerLevel level, unsigned threads)
    : owned_(std::move(owned)), givesBack_(list == nullptr ? owned_.words().data() : nullptr),
      words_(readFrom(list).words()),
      blocks_(static_cast<std::size_t>((std::uint64_t{64} * words_.size() + blockCandidates - 1) /
                                       blockCandidates)),
      partBlocks_(partBlocks), leftOut_(readFrom(list).length() == 0 ? 0 : separatorBytes),
      loop_(periodicOrFor(level)), full_(blocks_ == 0 ? 0 : blocks_ - 1) {
    const std::size_t parts = (blocks_ + partBlocks - 1) / partBlocks;
    starts_.resize(parts + 1);
    PartCount count{words_, std::uint64_t{blockCandidates} * partBlocks, {starts_.data(), parts}};
    platform::runOnWorkerThreads(
        std::min(threads, threadsWorthHaving(readFrom(list).bitmapCandidates(),
                                             lineTuning().indexCandidatesPerThread)),
        countParts, &count);
    std::uint64_t position = 0;
    for (std::size_t part = 0; part < parts; ++part) {
        position += std::exchange(starts_[part], position);
    }
    starts_[parts] = position;
    length_ = position - leftOut_;
    for (unsigned i = 0; i < std::max(threads, 1U); ++i) {
        formers_.push_back(std::make_unique<Former>(words_, full_, loop_, level));
    }
}

std::uint64_t ListText::blockTextBytes(std::size_t block) const noexcept {
    const std::uint64_t first = std::uint64_t{blockCandidates} * block;
    return entriesTextBytes(words_, first, first + blockCandidates);
}

// Holds a former that no other thread forms with meanwhile; there is one for each thread.
class TakenFormer {
public:
    explicit TakenFormer(const std::vector<std::unique_ptr<ListText::Former>>& formers) noexcept {
        for (;;) {
            for (const auto& former : formers) {
                if (!former->taken.exchange(true, std::memory_order_acquire)) {
                    former_ = former.get();
                    return;
                }
            }
        }
    }
    TakenFormer(const TakenFormer&) = delete;
    TakenFormer& operator=(const TakenFormer&) = delete;
    ~TakenFormer() { former_->taken.store(false, std::memory_order_release); }

    ListText::Former& operator*() const noexcept { return *former_; }

private:
    ListText::Former* former_ = nullptr;
};

// Blocks are formed straight into the sink where it has room for the longest, else into memory
// of the former's own and put from there: the stretch's first and last blocks, which it cuts,
// and those near the end of the sink's room.
void ListText::form(std::uint64_t from, std::uint64_t to, TextSink& sink) const {
    if (from == to) {
        return;
    }
    from += leftOut_;
    to += leftOut_;
    const auto part = static_cast<std::size_t>(
        std::upper_bound(starts_.begin(), starts_.end(), from) - starts_.begin() - 1);
    const TakenFormer taken(formers_);
    Former& mine = *taken;
    std::uint64_t position = starts_[part];
    std::size_t block = part * partBlocks_;
    if (mine.lastBlockAt > position && mine.lastBlockAt <= from) {
        position = mine.lastBlockAt;
        block = mine.lastBlock;
    }
    for (std::uint64_t bytes = 0; (bytes = blockTextBytes(block)) <= from - position; ++block) {
        position += bytes;
    }
    BlockFormer& former = mine.blocks;
    char* const own = mine.own;
    for (; position < to; ++block) {
        mine.lastBlock = block;
        mine.lastBlockAt = position;
        if (position >= from && sink.roomInPlace() >= longestBlockText + blockTextSlack) {
            const std::size_t bytes = former.form(block, sink.spot());
            sink.advance(static_cast<std::size_t>(std::min<std::uint64_t>(bytes, to - position)));
            position += bytes;
        } else {
            const std::size_t bytes = former.form(block, own);
            const std::uint64_t skipped = from > position ? from - position : 0;
            const std::uint64_t kept = std::min<std::uint64_t>(bytes, to - position);
            if (kept > skipped) {
                sink.put({own + skipped, static_cast<std::size_t>(kept - skipped)});
            }
            position += bytes;
        }
    }
}

// A stretch from `position` on reads the bitmap from the first block of the part it starts in
// (where it is found from), or from a later block (where its former resumes): every word before
// that part's is done with.
void ListText::doneBefore(std::uint64_t position) const noexcept {
    if (givesBack_ == nullptr) {
        return;
    }
    const auto part = static_cast<std::size_t>(
        std::upper_bound(starts_.begin(), starts_.end(), position + leftOut_) - starts_.begin() -
        1);
    const std::uint64_t firstWord = std::uint64_t{blockCandidates} * partBlocks_ * part / 64;
    const std::size_t piece = lineTuning().giveBackBytes;
    const auto done = static_cast<std::size_t>(firstWord * sizeof(std::uint64_t) / piece * piece);
    // One thread gives back each piece; the others go on forming.
    std::size_t given = givenBackBytes_.load(std::memory_order_relaxed);
    while (done > given) {
        if (givenBackBytes_.compare_exchange_weak(given, done, std::memory_order_relaxed)) {
            giveBackListPages(reinterpret_cast<char*>(givesBack_) + given, done - given);
            return;
        }
    }
}

} // namespace phi
