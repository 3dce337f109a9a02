// The phi line: its texts around the list's.
#include "numtheory/phi_line.hpp"

#include "console/decimal_text.hpp"
#include "console/line_writer.hpp"
#include "numtheory/list/list_tuning.hpp"
#include "numtheory/text/line_tuning.hpp"
#include "numtheory/text/list_text.hpp"

#include <utility>

namespace phi {

namespace {

// The count follows the candidates the bitmap spans, not the coprimes kept. With 2^20 candidates
// per thread, for instance, a list spanning fewer than 2^21 is handled by the calling thread
// alone.
unsigned lineThreads(const CoprimeList& list) noexcept {
    return threadsWorthHaving(list.bitmapCandidates(), lineTuning().lineCandidatesPerThread);
}

// The text is made, with all the line's allocations, before any of the line is put.
void writeLine(const ListText& text, std::uint32_t length, unsigned threads, OutputStream& stream) {
    LineWriter line(stream);
    line.putText("phi: ");
    line.putText(DecimalText(length).view());
    line.putText("   [");
    line.putRanged(text, threads, lineTuning().lineStretchBlocks);
    line.putText("]");
    line.putChar('\n');
}

} // namespace

void writePhiLine(const CoprimeList& list, OutputStream& stream) {
    const unsigned threads = lineThreads(list);
    const LineTuning& tuning = lineTuning();
    // The list is only read here, so its length can be taken in the same call that builds the text
    // from it.
    writeLine(ListText(list, tuning.partBlocks, tuning.formerLevel, threads), list.length(),
              threads, stream);
}

void writePhiLine(CoprimeList&& list, OutputStream& stream) {
    const unsigned threads = lineThreads(list);
    // Read before the move below empties the list: arguments are evaluated in no fixed order, so
    // list.length() inside that call could give 0.
    const std::uint32_t length = list.length();
    const LineTuning& tuning = lineTuning();
    // The temporary text lasts until writeLine returns, so it outlives the threads' use of it.
    writeLine(ListText(std::move(list), tuning.partBlocks, tuning.formerLevel, threads), length,
              threads, stream);
}

} // namespace phi
