// The one buffered standard output stream of the process.
#pragma once

#include "console/output_stream.hpp"

namespace phi {

OutputStream& standardOutput();

} // namespace phi
