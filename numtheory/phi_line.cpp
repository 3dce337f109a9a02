// The phi line: its texts, and the list's text in stretches that any thread can form.
#include "numtheory/phi_line.hpp"

#include "console/decimal_text.hpp"
#include "console/line_writer.hpp"
#include "console/ranged_text.hpp"
#include "numtheory/block_former.hpp"
#include "numtheory/list_tuning.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace phi {

namespace {

constexpr std::uint64_t separatorBytes = 2; // ", "

// The list's text, "1, 5, 7, 11" and so on, seen as every entry with a separator before it, the
// first one's left out: a stretch of the text starts two bytes further in that view. The text is
// formed block by block (block_former.hpp); where each part of some blocks begins in it is counted
// once, before the line, so that a stretch is found from its part, and within the part from the
// blocks' entries up to the stretch's first byte.
class ListText final : public RangedText {
public:
    /// For forming on up to `threads` threads at once.
    ListText(const CoprimeList& list, std::size_t partBlocks, FormerLevel level, unsigned threads)
        : words_(list.words()),
          blocks_((std::uint64_t{64} * words_.size() + blockCandidates - 1) / blockCandidates),
          partBlocks_(partBlocks), leftOut_(list.length() == 0 ? 0 : separatorBytes),
          loop_(periodicOrFor(level)), full_(blocks_ == 0 ? 0 : blocks_ - 1) {
        const std::size_t parts = (blocks_ + partBlocks - 1) / partBlocks;
        starts_.reserve(parts + 1);
        std::uint64_t position = 0;
        for (std::size_t part = 0; part < parts; ++part) {
            starts_.push_back(position);
            const std::uint64_t first = std::uint64_t{blockCandidates} * part * partBlocks;
            position += entriesTextBytes(words_, first, first + blockCandidates * partBlocks);
        }
        starts_.push_back(position);
        length_ = position - leftOut_;
        for (unsigned i = 0; i < std::max(threads, 1U); ++i) {
            formers_.push_back(std::make_unique<Former>(words_, full_, loop_));
        }
    }

    std::uint64_t length() const noexcept override { return length_; }

    void form(std::uint64_t from, std::uint64_t to, TextSink& sink) const override;

private:
    std::uint64_t blockTextBytes(std::size_t block) const noexcept {
        const std::uint64_t first = std::uint64_t{blockCandidates} * block;
        return entriesTextBytes(words_, first, first + blockCandidates);
    }

    std::span<const std::uint64_t> words_;
    std::size_t blocks_;
    std::size_t partBlocks_;
    std::uint64_t leftOut_;
    PeriodicOr loop_;
    FullBlockTemplates full_;
    std::uint64_t length_ = 0;
    std::vector<std::uint64_t> starts_; // of each part, and the end
    // One for each thread forming at once, taken for one stretch: tens of kilobytes each, had
    // before the line and kept off the threads' small stacks.
    struct Former {
        Former(std::span<const std::uint64_t> words, const FullBlockTemplates& full,
               PeriodicOr loop) noexcept
            : blocks(words, full, loop) {}
        std::atomic<bool> taken{false};
        BlockFormer blocks;
        alignas(64) char own[longestBlockText + blockTextSlack];
    };
    std::vector<std::unique_ptr<Former>> formers_;
};

// Holds a former that no other thread forms with meanwhile.
class TakenFormer {
public:
    template <typename Formers> explicit TakenFormer(const Formers& formers) noexcept {
        for (;;) {
            for (const auto& former : formers) {
                if (!former->taken.exchange(true, std::memory_order_acquire)) {
                    taken_ = &former->taken;
                    blocks = &former->blocks;
                    own = former->own;
                    return;
                }
            }
        }
    }
    TakenFormer(const TakenFormer&) = delete;
    TakenFormer& operator=(const TakenFormer&) = delete;
    ~TakenFormer() { taken_->store(false, std::memory_order_release); }

    BlockFormer* blocks = nullptr;
    char* own = nullptr;

private:
    std::atomic<bool>* taken_ = nullptr;
};

// Blocks are formed straight into the sink where it has room for the longest, else into memory
// of the stretch's own and put from there: the stretch's first and last blocks, which it cuts,
// and those near the end of the sink's room.
void ListText::form(std::uint64_t from, std::uint64_t to, TextSink& sink) const {
    if (from == to) {
        return;
    }
    from += leftOut_;
    to += leftOut_;
    const auto part = static_cast<std::size_t>(
        std::upper_bound(starts_.begin(), starts_.end(), from) - starts_.begin() - 1);
    std::uint64_t position = starts_[part];
    std::size_t block = part * partBlocks_;
    for (std::uint64_t bytes = 0; (bytes = blockTextBytes(block)) <= from - position; ++block) {
        position += bytes;
    }
    const TakenFormer former(formers_);
    char* const own = former.own;
    for (; position < to; ++block) {
        if (position >= from && sink.roomInPlace() >= longestBlockText + blockTextSlack) {
            const std::size_t bytes = former.blocks->form(block, sink.spot());
            sink.advance(static_cast<std::size_t>(std::min<std::uint64_t>(bytes, to - position)));
            position += bytes;
        } else {
            const std::size_t bytes = former.blocks->form(block, own);
            const std::uint64_t skipped = from > position ? from - position : 0;
            const std::uint64_t kept = std::min<std::uint64_t>(bytes, to - position);
            if (kept > skipped) {
                sink.put({own + skipped, static_cast<std::size_t>(kept - skipped)});
            }
            position += bytes;
        }
    }
}

} // namespace

void writePhiLine(const CoprimeList& list, OutputStream& stream) {
    const ListTuning& tuning = listTuning();
    const auto candidates = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{64} * list.words().size(), UINT32_MAX));
    const unsigned threads = threadsWorthHaving(candidates, tuning.lineCandidatesPerThread);
    // Its allocations, before any of the line.
    const ListText text(list, tuning.partBlocks, tuning.formerLevel, threads);
    LineWriter line(stream);
    line.putText("phi: ");
    line.putText(DecimalText(list.length()).view());
    line.putText("   [");
    line.putRanged(text, threads, tuning.lineStretchBlocks);
    line.putText("]");
    line.putChar('\n');
}

} // namespace phi
