// Test program: phi.exe whose machine seems to have PHI_TEST_RAM_AND_SWAP bytes of memory plus
// swap, so that the memory budget's refusal can be seen under Wine, whose address space no limit
// of the build machine bounds tightly enough (Wine reserves most of it for itself at its start).
#include "app/process_frame.hpp"
#include "platform/memory/memory_limits.hpp"

#include <cstdlib>

int main(int argc, char** argv) {
    if (const char* bytes = std::getenv("PHI_TEST_RAM_AND_SWAP")) {
        phi::platform::fakeRamAndSwap(std::strtoull(bytes, nullptr, 10));
    }
    return phi::runProcess(argc, argv);
}
