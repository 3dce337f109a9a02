// The phi line: its texts around the list's.
#include "numtheory/phi_line.hpp"

#include "console/decimal_text.hpp"
#include "console/line_writer.hpp"
#include "numtheory/list_text.hpp"
#include "numtheory/list_tuning.hpp"

#include <utility>

namespace phi {

namespace {

unsigned lineThreads(const CoprimeList& list) noexcept {
    return threadsWorthHaving(list.bitmapCandidates(), listTuning().lineCandidatesPerThread);
}

// The text is made, with all the line's allocations, before any of the line is put.
void writeLine(const ListText& text, std::uint32_t length, unsigned threads, OutputStream& stream) {
    LineWriter line(stream);
    line.putText("phi: ");
    line.putText(DecimalText(length).view());
    line.putText("   [");
    line.putRanged(text, threads, listTuning().lineStretchBlocks);
    line.putText("]");
    line.putChar('\n');
}

} // namespace

void writePhiLine(const CoprimeList& list, OutputStream& stream) {
    const unsigned threads = lineThreads(list);
    const ListTuning& tuning = listTuning();
    writeLine(ListText(list, tuning.partBlocks, tuning.formerLevel, threads), list.length(),
              threads, stream);
}

void writePhiLine(CoprimeList&& list, OutputStream& stream) {
    const unsigned threads = lineThreads(list);
    const std::uint32_t length = list.length();
    const ListTuning& tuning = listTuning();
    writeLine(ListText(std::move(list), tuning.partBlocks, tuning.formerLevel, threads), length,
              threads, stream);
}

} // namespace phi
