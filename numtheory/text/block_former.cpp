// A block's text entry by entry, or from a template and its head's digits repeated.
#include "numtheory/text/block_former.hpp"

#include "console/decimal_text.hpp"
#include "platform/processor_features.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace phi {

namespace {

std::size_t digitCount(std::uint64_t value) noexcept {
    std::size_t count = 1;
    for (std::uint64_t power = 10; power <= value; power *= 10) {
        ++count;
    }
    return count;
}

// The last three digits of each entry of a block, by its place in the block: "000" to "999",
// each in four bytes so that one store puts it (the fourth is overwritten by what follows).
struct LowDigits {
    char digit[4];
};

constexpr std::array<LowDigits, blockCandidates> lowDigits = [] {
    std::array<LowDigits, blockCandidates> table{};
    for (std::uint32_t i = 0; i < blockCandidates; ++i) {
        table[i] = {{static_cast<char>('0' + i / 100), static_cast<char>('0' + i / 10 % 10),
                     static_cast<char>('0' + i % 10), 0}};
    }
    return table;
}();

using Head = BlockHead;

Head headOf(std::size_t block, std::size_t headDigits) noexcept {
    Head head;
    const DecimalText digits(block);
    std::memcpy(head.bytes + separatorBytes, digits.view().data(), headDigits);
    return head;
}

// Each entry of the block's bits: its head, then its last three digits over the head's tail (for
// the templates of full blocks, made once).
std::size_t formFromLowDigits(const BlockBits& bits, const Head& head, std::size_t headDigits,
                              char* out) noexcept {
    const std::size_t lowAt = separatorBytes + headDigits;
    const std::size_t entryBytes = lowAt + 3;
    char* at = out;
    for (std::uint32_t k = 0; k < 16; ++k) {
        for (std::uint64_t word = bits.word[k]; word != 0; word &= word - 1) {
            const std::uint32_t i = 64 * k + static_cast<std::uint32_t>(std::countr_zero(word));
            std::memcpy(at, head.bytes, sizeof head.bytes);
            std::memcpy(at + lowAt, lowDigits[i].digit, sizeof lowDigits[i].digit);
            at += entryBytes;
        }
    }
    return static_cast<std::size_t>(at - out);
}

// Each entry of the block's bits from its place in the template of a full block, ORed with the
// head's digits: one load, one OR and one store of 16 bytes (two of 8 in plain C++, which the
// compiler joins where the target has 16-byte vectors). Entry i of a full block starts at
// i * entryBytes; the bytes past an entry are those of the next, overwritten in turn.
std::size_t formEntriesFrom(const char* full, const BlockBits& bits, const Head& head,
                            std::size_t headDigits, char* out) noexcept {
    const std::size_t entryBytes = separatorBytes + headDigits + 3;
    Head digitsOnly = head;
    std::memset(digitsOnly.bytes, 0, separatorBytes);
    std::uint64_t headLow = 0;
    std::uint64_t headHigh = 0;
    std::memcpy(&headLow, digitsOnly.bytes, 8);
    std::memcpy(&headHigh, digitsOnly.bytes + 8, 8);
    char* at = out;
    for (std::uint32_t k = 0; k < 16; ++k) {
        const char* const fullWord = full + std::size_t{64} * k * entryBytes;
        for (std::uint64_t word = bits.word[k]; word != 0; word &= word - 1) {
            const char* const entry =
                fullWord + static_cast<std::size_t>(std::countr_zero(word)) * entryBytes;
            std::uint64_t low = 0;
            std::uint64_t high = 0;
            std::memcpy(&low, entry, 8);
            std::memcpy(&high, entry + 8, 8);
            low |= headLow;
            high |= headHigh;
            std::memcpy(at, &low, 8);
            std::memcpy(at + 8, &high, 8);
            at += entryBytes;
        }
    }
    return static_cast<std::size_t>(at - out);
}

// Block 0, whose entries have one to three digits: each on its own.
std::size_t formFirstBlock(const BlockBits& bits, char* out) noexcept {
    char* at = out;
    for (std::uint32_t k = 0; k < 16; ++k) {
        for (std::uint64_t word = bits.word[k]; word != 0; word &= word - 1) {
            const DecimalText digits(64 * k + static_cast<std::uint32_t>(std::countr_zero(word)));
            std::memcpy(at, separator.data(), separatorBytes);
            std::memcpy(at + separatorBytes, digits.view().data(), digits.view().size());
            at += separatorBytes + digits.view().size();
        }
    }
    return static_cast<std::size_t>(at - out);
}

// The bits set in whole words: with the processor's popcnt where it has one (x86-64's baseline
// lacks it, and the library's stand-in is a call per word), for the index that counts every word
// of the bitmap before the line.
#if defined(__x86_64__)
__attribute__((target("popcnt"))) std::uint64_t countWithPopcnt(const std::uint64_t* words,
                                                                std::size_t count) noexcept {
    std::uint64_t bits = 0;
    for (std::size_t w = 0; w < count; ++w) {
        bits += static_cast<std::uint64_t>(__builtin_popcountll(words[w]));
    }
    return bits;
}
#endif

std::uint64_t countWords(const std::uint64_t* words, std::size_t count) noexcept {
#if defined(__x86_64__)
    if (platform::processorFeatures().popcnt) {
        return countWithPopcnt(words, count);
    }
#endif
    std::uint64_t bits = 0;
    for (std::size_t w = 0; w < count; ++w) {
        bits += static_cast<std::uint64_t>(std::popcount(words[w]));
    }
    return bits;
}

std::uint64_t countBits(std::span<const std::uint64_t> words, std::uint64_t first,
                        std::uint64_t last) noexcept {
    const std::uint64_t end = std::min<std::uint64_t>(last, std::uint64_t{64} * words.size());
    if (first >= end) {
        return 0;
    }
    const auto firstWord = static_cast<std::size_t>(first / 64);
    const auto lastWord = static_cast<std::size_t>((end - 1) / 64);
    const std::uint64_t firstMask = ~std::uint64_t{0} << (first % 64);
    const std::uint64_t lastMask = ~std::uint64_t{0} >> (63 - (end - 1) % 64);
    if (firstWord == lastWord) {
        return static_cast<std::uint64_t>(std::popcount(words[firstWord] & firstMask & lastMask));
    }
    std::uint64_t count = static_cast<std::uint64_t>(std::popcount(words[firstWord] & firstMask)) +
                          static_cast<std::uint64_t>(std::popcount(words[lastWord] & lastMask));
    return count + countWords(words.data() + firstWord + 1, lastWord - firstWord - 1);
}

constexpr BlockBits everyCandidate = [] {
    BlockBits bits{};
    for (std::uint64_t& word : bits.word) {
        word = ~std::uint64_t{0};
    }
    bits.word[15] = (std::uint64_t{1} << (blockCandidates - 15 * 64)) - 1;
    return bits;
}();

constexpr std::size_t templateStride = longestBlockText + blockTextSlack;

// How far ahead the bitmap's words are asked for: the same from 4 to 16 blocks.
constexpr std::size_t prefetchBlocks = 4;

} // namespace

BlockBits blockBits(std::span<const std::uint64_t> words, std::size_t block) noexcept {
    const std::uint64_t first = std::uint64_t{blockCandidates} * block;
    const auto firstWord = static_cast<std::size_t>(first / 64);
    const auto shift = static_cast<unsigned>(first % 64);
    BlockBits bits;
    if (firstWord + 17 <= words.size()) { // all of it inside the bitmap, as nearly every block
        const std::uint64_t* const w = words.data() + firstWord;
        for (std::size_t i = 0; i < 16; ++i) {
            bits.word[i] = shift == 0 ? w[i] : (w[i] >> shift) | (w[i + 1] << (64 - shift));
        }
        bits.word[15] &= everyCandidate.word[15];
        return bits;
    }
    const auto word = [&](std::size_t w) { return w < words.size() ? words[w] : 0; };
    for (std::size_t i = 0; i < 16; ++i) {
        const std::uint64_t low = word(firstWord + i);
        bits.word[i] =
            shift == 0 ? low : (low >> shift) | (word(firstWord + i + 1) << (64 - shift));
    }
    bits.word[15] &= everyCandidate.word[15];
    return bits;
}

namespace {

// Whether the block holds every candidate, read from the bitmap's words as they lie: dearer to
// learn from the block's own bits, which are shifted into place and compared one by one, and
// the list of a prime is all such blocks. False for a block that reaches past the bitmap.
bool everyCandidateIn(std::span<const std::uint64_t> words, std::size_t block) noexcept {
    const std::uint64_t first = std::uint64_t{blockCandidates} * block;
    const std::uint64_t last = first + blockCandidates - 1;
    const auto firstWord = static_cast<std::size_t>(first / 64);
    const auto lastWord = static_cast<std::size_t>(last / 64);
    if (lastWord >= words.size()) {
        return false;
    }
    const std::uint64_t below = ~(~std::uint64_t{0} << (first % 64)); // not the block's
    const std::uint64_t above = ~std::uint64_t{0} << (last % 64) << 1;
    std::uint64_t all = (words[firstWord] | below) & (words[lastWord] | above);
    for (std::size_t w = firstWord + 1; w < lastWord; ++w) {
        all &= words[w];
    }
    return all == ~std::uint64_t{0};
}

} // namespace

std::uint64_t entriesTextBytes(std::span<const std::uint64_t> words, std::uint64_t first,
                               std::uint64_t last) noexcept {
    std::uint64_t bytes = 0;
    // Candidates of d digits lie from 10^(d - 1) (0 for d = 1, never an entry) to 10^d - 1.
    std::uint64_t low = 0;
    std::uint64_t high = 10;
    for (std::uint64_t digits = 1; low < last; ++digits, low = high, high *= 10) {
        bytes += countBits(words, std::max(first, low), std::min(last, high)) *
                 (digits + separatorBytes);
    }
    return bytes;
}

FullBlockTemplates::FullBlockTemplates(std::size_t lastBlock)
    : longest_(lastBlock == 0 ? 0 : digitCount(lastBlock)), texts_(longest_ * templateStride) {
    for (std::size_t headDigits = 1; headDigits <= longest_; ++headDigits) {
        formFromLowDigits(everyCandidate, Head{}, headDigits,
                          texts_.data() + (headDigits - 1) * templateStride);
    }
}

const char* FullBlockTemplates::of(std::size_t headDigits) const noexcept {
    return headDigits <= longest_ ? texts_.data() + (headDigits - 1) * templateStride : nullptr;
}

BlockFormer::BlockFormer(std::span<const std::uint64_t> words, const FullBlockTemplates& full,
                         PeriodicOr loop, EntryPlaces places) noexcept
    : words_(words), full_(full), loop_(loop), findPlaces_(places) {}

// Entry by entry from the full block's template: from the list of their places where the level
// makes one, else straight from the bits.
std::size_t BlockFormer::formEntries(const BlockBits& bits, const Head& head,
                                     std::size_t headDigits, char* out) noexcept {
    const char* const full = full_.of(headDigits);
    if (findPlaces_ == nullptr) {
        return formEntriesFrom(full, bits, head, headDigits, out);
    }
    const std::size_t count = findPlaces_(bits.word, places_);
    const std::size_t entryBytes = separatorBytes + headDigits + 3;
    std::uint64_t headLow = 0;
    std::uint64_t headHigh = 0;
    std::memcpy(&headLow, head.bytes, 8);
    std::memcpy(&headHigh, head.bytes + 8, 8);
    for (std::size_t j = 0; j < count; ++j) {
        const char* const entry = full + std::size_t{places_[j]} * entryBytes;
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        std::memcpy(&low, entry, 8);
        std::memcpy(&high, entry + 8, 8);
        std::memcpy(out + j * entryBytes, &(low |= headLow), 8);
        std::memcpy(out + j * entryBytes + 8, &(high |= headHigh), 8);
    }
    return count * entryBytes;
}

std::size_t BlockFormer::form(std::size_t block, char* out) noexcept {
    // The bitmap was written by the sieve long before and left the caches since: its words for
    // a block a few ahead are asked for now, so that they are there when that block is formed
    // (the line of 2147483647 took 1.18 s against 1.00 s so on one processor, 0.69 s against
    // 0.65 s on two).
    const std::size_t ahead = (block + prefetchBlocks) * blockCandidates / 64;
    if (ahead < words_.size()) {
        __builtin_prefetch(words_.data() + ahead);
        __builtin_prefetch(words_.data() + std::min(ahead + 8, words_.size() - 1));
    }
    if (block != 0 && everyCandidateIn(words_, block)) {
        const std::size_t headDigits = digitCount(block);
        const std::size_t entryBytes = separatorBytes + headDigits + 3;
        return formDense(full_.of(headDigits), blockCandidates * entryBytes, block, headDigits,
                         out);
    }
    const BlockBits bits = blockBits(words_, block);
    if (block == 0) {
        return formFirstBlock(bits, out);
    }
    const std::size_t headDigits = digitCount(block);
    std::uint64_t key = headDigits;
    std::uint64_t any = 0;
    for (const std::uint64_t word : bits.word) {
        key = (key ^ word) * 0x9E3779B97F4A7C15U;
        key ^= key >> 29;
        any |= word;
    }
    if (any == 0) {
        return 0;
    }
    key |= 1; // 0 marks an empty place among those seen
    if (const Template* known = templateFor(bits, key, headDigits)) {
        return formDense(known->text, known->bytes, block, headDigits, out);
    }
    return formEntries(bits, headOf(block, headDigits), headDigits, out);
}

const BlockFormer::Template* BlockFormer::templateFor(const BlockBits& bits, std::uint64_t key,
                                                      std::size_t headDigits) noexcept {
    for (const Template& known : templates_) {
        if (known.headDigits == headDigits && std::memcmp(&known.bits, &bits, sizeof bits) == 0) {
            return &known;
        }
    }
    if (std::find(std::begin(seen_), std::end(seen_), key) == std::end(seen_)) {
        seen_[nextSeen_++ % seenCount] = key;
        return nullptr;
    }
    // Seen once before: from now on, a template.
    Template& made = templates_[nextTemplate_++ % templateCount];
    made.bits = bits;
    made.headDigits = headDigits;
    made.bytes = formEntries(bits, Head{}, headDigits, made.text);
    std::memset(made.text + made.bytes, 0, blockTextSlack); // read, never kept
    return &made;
}

std::size_t BlockFormer::formDense(const char* text, std::size_t bytes, std::size_t block,
                                   std::size_t headDigits, char* out) noexcept {
    const std::size_t entryBytes = separatorBytes + headDigits + 3;
    if (block == periodBlock_ + 1 && block % 10 != 0 && periodBytes_ != 0) {
        // Only the units digit of the block's number moved on, by one, in every entry.
        for (std::size_t at = separatorBytes + headDigits - 1; at < periodBytes_ + 64;
             at += entryBytes) {
            ++period_[at];
        }
        periodBlock_ = block;
    } else if (block != periodBlock_ || periodBytes_ == 0) {
        // The entry's bytes with only the head's digits set, repeated over lcm(entry, 64) bytes
        // and 64 more, by doubling what is there.
        const std::size_t twos = std::size_t{1} << std::countr_zero(entryBytes);
        periodBytes_ = entryBytes * (64 / std::min<std::size_t>(twos, 64));
        const Head head = headOf(block, headDigits);
        std::memset(period_, 0, entryBytes);
        // A head has at most 7 digits; bounded where the compiler sees it, so that no target's
        // GCC takes the copy for one past the head's 16 bytes.
        const std::size_t digits =
            std::min<std::size_t>(headDigits, sizeof head.bytes - separatorBytes);
        std::memcpy(period_ + separatorBytes, head.bytes + separatorBytes, digits);
        for (std::size_t filled = entryBytes; filled < periodBytes_ + 64;) {
            const std::size_t more = std::min(filled, periodBytes_ + 64 - filled);
            std::memcpy(period_ + filled, period_, more);
            filled += more;
        }
        periodBlock_ = block;
    }
    loop_(out, text, bytes, period_, periodBytes_);
    return bytes;
}

} // namespace phi
