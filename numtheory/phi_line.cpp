// The phi line: its texts around the list's.
#include "numtheory/phi_line.hpp"

#include "console/decimal_text.hpp"
#include "console/line_writer.hpp"
#include "numtheory/list_text.hpp"
#include "numtheory/list_tuning.hpp"

namespace phi {

void writePhiLine(const CoprimeList& list, OutputStream& stream) {
    const ListTuning& tuning = listTuning();
    const unsigned threads =
        threadsWorthHaving(list.bitmapCandidates(), tuning.lineCandidatesPerThread);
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
