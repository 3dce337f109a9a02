// The list's text between the brackets of the phi line, any stretch of it formed on its own.
#pragma once

#include "console/ranged_text.hpp"
#include "numtheory/list/coprime_list.hpp"
#include "numtheory/text/block_former.hpp"
#include "numtheory/text/former_level.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace phi {

/// The list's entries, "1, 5, 7, 11" and so on, seen as every entry with a separator before it,
/// the first one's left out: a stretch of the text starts two bytes further in that view. The
/// text is formed block by block (block_former.hpp); where each part of some blocks begins in it
/// is counted once, when it is made, so that a stretch is found from its part, and within the part
/// from the blocks' entries up to the stretch's first byte. Everything it needs it has from then
/// on: forming allocates nothing.
class ListText final : public RangedText {
public:
    /// Over the list, which must outlive it; index parts of `partBlocks` blocks, dense blocks
    /// formed at `level`, on up to `threads` threads at once. Raises std::bad_alloc when memory
    /// runs out.
    ListText(const CoprimeList& list, std::size_t partBlocks, FormerLevel level, unsigned threads);
    /// Over a list of its own, that nothing reads but this text: its bitmap's pages go back to the
    /// system, some at a time (LineTuning::giveBackBytes), as doneBefore() passes them.
    ListText(CoprimeList&& list, std::size_t partBlocks, FormerLevel level, unsigned threads);

    std::uint64_t length() const noexcept override { return length_; }

    void form(std::uint64_t from, std::uint64_t to, TextSink& sink) const override;

    void doneBefore(std::uint64_t position) const noexcept override;

private:
    ListText(CoprimeList owned, const CoprimeList* list, std::size_t partBlocks, FormerLevel level,
             unsigned threads);

    const CoprimeList& readFrom(const CoprimeList* list) const noexcept {
        return list == nullptr ? owned_ : *list;
    }
    std::uint64_t blockTextBytes(std::size_t block) const noexcept;

    CoprimeList owned_; // empty unless the text was handed its list
    // The owned list's words, and how many of their bytes have been given back from the first.
    std::uint64_t* givesBack_ = nullptr;
    mutable std::atomic<std::size_t> givenBackBytes_{0};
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
               PeriodicOr loop, FormerLevel level) noexcept
            : blocks(words, full, loop, entryPlacesFor(level)) {}
        std::atomic<bool> taken{false};
        BlockFormer blocks;
        // Where the last block it formed begins, in the view with the separator: a stretch that
        // starts at or after it (the next one, on one thread) is found from there, not from its
        // part's first block.
        std::size_t lastBlock = 0;
        std::uint64_t lastBlockAt = 0;
        alignas(64) char own[longestBlockText + blockTextSlack];
    };
    std::vector<std::unique_ptr<Former>> formers_;
    friend class TakenFormer;
};

} // namespace phi
