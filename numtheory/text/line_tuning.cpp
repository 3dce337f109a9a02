// The line's sizes in force.
#include "numtheory/text/line_tuning.hpp"

namespace phi {

namespace {

LineTuning tuningInForce;

} // namespace

const LineTuning& lineTuning() noexcept {
    return tuningInForce;
}

void setLineTuning(const LineTuning& tuning) noexcept {
    tuningInForce = tuning;
}

} // namespace phi
