// The text of the list's entries block by block: 1000 candidates that share their high digits.
#pragma once

#include "numtheory/text/entry_places.hpp"
#include "numtheory/text/periodic_or.hpp"
#include "numtheory/text/separator.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace phi {

/// Block b holds the candidates 1000 b to 1000 b + 999. From block 1 on, its entries all have the
/// same digits but the last three, and the same length: each entry's text, separator included,
/// is the block's head (", " and the digits of b) and three digits of a table.
inline constexpr std::uint32_t blockCandidates = 1000;
/// The longest text of a block: 1000 entries of ten digits, each after its separator.
inline constexpr std::size_t longestBlockText = 12000;
/// Forming a block may store this many bytes past its text.
inline constexpr std::size_t blockTextSlack = 64;

/// The separator and the digits of a block's number, in the 16 bytes stored at once with each of
/// its entries; zeros in place of the digits for a template.
struct BlockHead {
    char bytes[16] = {separator[0], separator[1]};
};
static_assert(separatorBytes == 2, "a block's head holds the separator's two bytes");

/// The bits of one block, candidate 1000 b + i at bit i % 64 of word i / 64.
struct BlockBits {
    std::uint64_t word[16];
};

/// The block's bits, from the bitmap (bit k of word k / 64 for candidate k, nothing past its end).
BlockBits blockBits(std::span<const std::uint64_t> words, std::size_t block) noexcept;

/// The bytes of the text of the entries among candidates first .. last - 1, each entry's
/// separator counted.
std::uint64_t entriesTextBytes(std::span<const std::uint64_t> words, std::uint64_t first,
                               std::uint64_t last) noexcept;

/// The text of a block whose every candidate is an entry, for each length of entry, with zeros
/// where the digits of the block's number go: made once per line, before it, and read by every
/// thread that forms it.
class FullBlockTemplates {
public:
    /// For blocks up to `lastBlock`.
    explicit FullBlockTemplates(std::size_t lastBlock);
    /// The template for entries of `headDigits` digits above the last three; null when the
    /// blocks asked for have none so long.
    const char* of(std::size_t headDigits) const noexcept;

private:
    std::size_t longest_;
    std::vector<char> texts_;
};

/// Forms the text of one block at a time for one thread: a block already seen (every candidate
/// an entry, or the bits of a block formed shortly before, as where n's small factors repeat
/// their pattern) as its template ORed with its head's digits repeated (the loop of the level
/// chosen); any other block entry by entry. Holds some 60 KB: made on the stack of the thread
/// that forms, for one stretch of the line.
class BlockFormer {
public:
    /// `places` may be null: entries are then found bit by bit.
    BlockFormer(std::span<const std::uint64_t> words, const FullBlockTemplates& full,
                PeriodicOr loop, EntryPlaces places) noexcept;
    BlockFormer(const BlockFormer&) = delete;
    BlockFormer& operator=(const BlockFormer&) = delete;

    /// Forms the text of block b's entries, each after its separator, at `out`, which has room for
    /// longestBlockText + blockTextSlack bytes; returns the text's length.
    std::size_t form(std::size_t block, char* out) noexcept;

private:
    // A block's text with its head's digits left zero, and the bits it is the text of.
    struct Template {
        BlockBits bits;
        std::size_t headDigits = 0; // 0: none yet
        std::size_t bytes = 0;
        alignas(64) char text[longestBlockText + blockTextSlack];
    };
    static constexpr unsigned templateCount = 4;
    static constexpr unsigned seenCount = 8;

    std::size_t formDense(const char* text, std::size_t bytes, std::size_t block,
                          std::size_t headDigits, char* out) noexcept;
    const Template* templateFor(const BlockBits& bits, std::uint64_t key,
                                std::size_t headDigits) noexcept;

    std::span<const std::uint64_t> words_;
    const FullBlockTemplates& full_;
    PeriodicOr loop_;
    EntryPlaces findPlaces_;
    // `head`: the separator and the block's digits in 16 bytes (zeros for a template).
    std::size_t formEntries(const BlockBits& bits, const BlockHead& head, std::size_t headDigits,
                            char* out) noexcept;
    // The head's digits repeated, for the block it was made for.
    std::size_t periodBlock_ = 0;
    std::size_t periodBytes_ = 0;
    alignas(64) char period_[704 + 64]; // lcm(entry length, 64) at most, then its first 64 again
    // Blocks' bits seen lately (a hash of them and of their head's length), to be made a template
    // when seen again, and the templates made, replaced in turn.
    std::uint64_t seen_[seenCount] = {};
    unsigned nextSeen_ = 0;
    unsigned nextTemplate_ = 0;
    Template templates_[templateCount];
    std::uint16_t places_[blockCandidates + 32];
};

} // namespace phi
