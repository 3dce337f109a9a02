// Dispatch by argument count, and the one place where recoverable failures are answered.
#include "app/main.hpp"

#include "console/line_writer.hpp"
#include "console/standard_output.hpp"
#include "convert/unsigned64.hpp"
#include "numtheory/coprimes_up_to.hpp"
#include "numtheory/euler_residue.hpp"
#include "numtheory/phi_line.hpp"
#include "numtheory/result_line.hpp"

namespace phi {

int main(std::span<const std::string> arguments) {
    try {
        if (arguments.size() == 2) {
            writePhiLine(coprimesUpTo(toUnsigned64(arguments[1])), standardOutput());
        } else if (arguments.size() == 3) {
            const std::uint64_t first = toUnsigned64(arguments[1]);
            const std::uint64_t second = toUnsigned64(arguments[2]);
            const BigInt residue = eulerResidue(first, second);
            writeResultLine(residue, standardOutput());
        }
    } catch (const Exception& failure) {
        // Outside the protected region: if this write fails too, that failure escapes.
        writeLine(failure.message());
    }
    return 0;
}

} // namespace phi
