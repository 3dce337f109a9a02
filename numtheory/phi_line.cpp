// The phi line: its texts around the list's.
#include "numtheory/phi_line.hpp"

#include "console/decimal_text.hpp"
#include "console/line_writer.hpp"
#include "numtheory/list_text.hpp"
#include "numtheory/list_tuning.hpp"

#include <algorithm>

namespace phi {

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
