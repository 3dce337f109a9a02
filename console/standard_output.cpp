// Standard output over the platform's device.
#include "console/standard_output.hpp"

#include "platform/platform.hpp"

namespace phi {

OutputStream& standardOutput() {
    static OutputStream stream(platform::standardOutputDevice());
    return stream;
}

} // namespace phi
