// Test program: the real process frame of phi.exe around a main() that raises the processor fault
// named by its one argument. Linking this main() keeps phi's own out of the executable.
//
//   fault_probe.exe access-violation|divide-by-zero|stack-overflow|illegal-instruction|
//                   privileged-instruction|breakpoint
//
// Before the fault it puts a text on standard output without ending the line, so that a test can
// see the frame flush it after the diagnostic.
#include "app/main.hpp"
#include "console/line_writer.hpp"

#include <cstdint>

namespace {

volatile int zero = 0;
int* volatile nowhere = nullptr;
volatile bool deeper = true;

// Each call keeps its own frame alive with a buffer the compiler cannot drop.
unsigned recurse(unsigned depth) {
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    if (!deeper) {
        return 0;
    }
    return recurse(depth + 1) + static_cast<unsigned>(frame[0]);
}

} // namespace

namespace phi {

int main(std::span<const std::string> arguments) {
    if (arguments.size() != 2) {
        return 2;
    }
    {
        LineWriter line;
        line.putText("held before the fault");
    }
    const std::string& fault = arguments[1];
    if (fault == "access-violation") {
        *nowhere = 1;
    } else if (fault == "divide-by-zero") {
        return 10 / zero;
    } else if (fault == "stack-overflow") {
        return static_cast<int>(recurse(0));
    } else if (fault == "illegal-instruction") {
        asm volatile("ud2");
    } else if (fault == "privileged-instruction") {
        asm volatile("hlt");
    } else if (fault == "breakpoint") {
        asm volatile("int3");
    }
    return 3; // no fault happened
}

} // namespace phi
