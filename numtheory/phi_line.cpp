// The phi line: its texts, and the list's text in stretches that any thread can form.
#include "numtheory/phi_line.hpp"

#include "console/decimal_text.hpp"
#include "console/line_writer.hpp"
#include "console/ranged_text.hpp"
#include "console/rising_run.hpp"
#include "numtheory/list_tuning.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

namespace phi {

namespace {

constexpr FixedText separator = ", ";

constexpr std::uint64_t digitCount(std::uint64_t value) noexcept {
    std::uint64_t count = 1;
    for (std::uint64_t power = 10; power <= value; power *= 10) {
        ++count;
    }
    return count;
}

/// The text of the entries of words first .. last - 1, each with a separator before it.
std::uint64_t textBytes(std::span<const std::uint64_t> words, std::size_t first,
                        std::size_t last) noexcept {
    const std::uint64_t fewest = digitCount(std::uint64_t{64} * first);
    const std::uint64_t most = digitCount(std::uint64_t{64} * last - 1);
    std::uint64_t bytes = 0;
    if (fewest == most) { // one digit count throughout: only the entries need counting
        std::uint64_t entries = 0;
        for (std::size_t w = first; w < last; ++w) {
            entries += static_cast<std::uint64_t>(std::popcount(words[w]));
        }
        return entries * (fewest + separator.size());
    }
    for (std::size_t w = first; w < last; ++w) {
        // A word holds at most one power of ten: they lie more than 64 apart from 100 on, and 1
        // and 10 are both in word 0, where 1 begins the digit count of one anyway.
        const std::uint64_t low = std::uint64_t{64} * w;
        const std::uint64_t lowDigits = digitCount(low);
        const std::uint64_t highDigits = digitCount(low + 63);
        std::uint64_t below = words[w];
        std::uint64_t above = 0;
        if (lowDigits != highDigits) {
            std::uint64_t power = 1;
            for (std::uint64_t d = 0; d < lowDigits; ++d) {
                power *= 10;
            }
            const std::uint64_t split = power - low;
            below = words[w] & ((std::uint64_t{1} << split) - 1);
            above = words[w] >> split;
        }
        bytes += static_cast<std::uint64_t>(std::popcount(below)) * (lowDigits + separator.size()) +
                 static_cast<std::uint64_t>(std::popcount(above)) * (highDigits + separator.size());
    }
    return bytes;
}

// The list's text, "1, 5, 7, 11" and so on, seen as every entry with a separator before it, the
// first one's left out: a stretch of the text starts two bytes further in that view. Where each
// part of the bitmap begins in it is counted once, before the line, so that a stretch is found
// from its part; within the part, the words' entries are counted up to the stretch's first byte.
class ListText final : public RangedText {
public:
    ListText(const CoprimeList& list, std::size_t partWords)
        : words_(list.words()), partWords_(partWords),
          leftOut_(list.length() == 0 ? 0 : separator.size()) {
        const std::size_t parts = (words_.size() + partWords - 1) / partWords;
        starts_.reserve(parts + 1);
        std::uint64_t position = 0;
        for (std::size_t part = 0; part < parts; ++part) {
            starts_.push_back(position);
            const std::size_t first = part * partWords;
            position += textBytes(words_, first, std::min(first + partWords, words_.size()));
        }
        starts_.push_back(position);
        length_ = position - leftOut_;
    }

    std::uint64_t length() const noexcept override { return length_; }

    void form(std::uint64_t from, std::uint64_t to, TextSink& sink) const override;

private:
    std::span<const std::uint64_t> words_;
    std::size_t partWords_;
    std::uint64_t leftOut_;
    std::uint64_t length_ = 0;
    std::vector<std::uint64_t> starts_; // of each part, and the end
};

// Entries of up to this many words are handed to the run at a time.
constexpr std::size_t batchWords = 16;

std::size_t entriesOf(std::uint64_t bits, std::uint32_t low, std::uint32_t* out) noexcept {
    if (bits == ~std::uint64_t{0}) { // as in most words of a prime's list: no bit to look for
        for (std::uint32_t i = 0; i < 64; ++i) {
            out[i] = low + i;
        }
        return 64;
    }
    std::size_t count = 0;
    for (; bits != 0; bits &= bits - 1) {
        out[count++] = low + static_cast<std::uint32_t>(std::countr_zero(bits));
    }
    return count;
}

void ListText::form(std::uint64_t from, std::uint64_t to, TextSink& sink) const {
    if (from == to) {
        return;
    }
    from += leftOut_;
    to += leftOut_;
    // The word whose entries' text holds the stretch's first byte.
    const auto part = static_cast<std::size_t>(
        std::upper_bound(starts_.begin(), starts_.end(), from) - starts_.begin() - 1);
    std::uint64_t position = starts_[part];
    std::size_t word = part * partWords_;
    for (std::uint64_t bytes = 0; (bytes = textBytes(words_, word, word + 1)) <= from - position;
         ++word) {
        position += bytes;
    }
    // Its entry that holds that byte: the rest of that entry's text, then the entries after it.
    std::array<std::uint32_t, 64 * batchWords> entries;
    const std::size_t count =
        entriesOf(words_[word], static_cast<std::uint32_t>(64 * word), entries.data());
    const std::uint64_t wordEnd = position + textBytes(words_, word, word + 1);
    std::size_t next = 0;
    for (;;) {
        const DecimalText digits(entries[next++]);
        const std::uint64_t bytes = separator.size() + digits.view().size();
        if (position + bytes > from) {
            char text[separator.size() + 20];
            std::copy_n(separator.bytes, separator.size(), text);
            std::copy_n(digits.view().data(), digits.view().size(), text + separator.size());
            const auto skipped = static_cast<std::size_t>(from - position);
            sink.put({text + skipped, static_cast<std::size_t>(bytes) - skipped});
            break;
        }
        position += bytes;
    }
    RisingRun<separator> run(entries[next - 1]);
    run.put(sink, {entries.data() + next, count - next});
    position = wordEnd;
    // Then whole words, a batch at a time, up to the word that reaches the stretch's end. Within
    // one digit count, the batch's text is its entries' count times one entry's.
    for (++word; position < to && word < words_.size();) {
        const std::size_t first = word;
        const std::uint64_t digits = digitCount(std::uint64_t{64} * first);
        const std::uint64_t entryBytes = digits + separator.size();
        std::size_t batch = 0;
        std::uint64_t batchBytes = 0;
        for (; word - first < batchWords && word < words_.size() && position + batchBytes < to;
             ++word) {
            if (digitCount(std::uint64_t{64} * word + 63) != digits) {
                if (word == first) { // the power of ten is in this word: counted on its own
                    batch = entriesOf(words_[word], static_cast<std::uint32_t>(64 * word),
                                      entries.data());
                    batchBytes = textBytes(words_, word, word + 1);
                    ++word;
                }
                break;
            }
            const std::size_t added = entriesOf(words_[word], static_cast<std::uint32_t>(64 * word),
                                                entries.data() + batch);
            batch += added;
            batchBytes += added * entryBytes;
        }
        position += batchBytes;
        run.put(sink, {entries.data(), batch});
    }
}

} // namespace

void writePhiLine(const CoprimeList& list, OutputStream& stream) {
    const ListTuning& tuning = listTuning();
    const ListText text(list, tuning.partWords); // its one allocation, before any of the line
    const auto candidates = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{64} * list.words().size(), UINT32_MAX));
    LineWriter line(stream);
    line.putText("phi: ");
    line.putText(DecimalText(list.length()).view());
    line.putText("   [");
    line.putRanged(text, threadsWorthHaving(candidates, tuning.lineCandidatesPerThread),
                   tuning.lineStretchBlocks);
    line.putText("]");
    line.putChar('\n');
}

} // namespace phi
