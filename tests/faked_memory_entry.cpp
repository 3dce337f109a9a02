// phi with a faked machine memory: the process entry of the tests' build of phi that reports
// PHI_TEST_RAM_AND_SWAP bytes (when set) as the machine's memory plus swap, so that the memory
// budget's refusals can be tried without a machine that small.
#include "app/process_frame.hpp"
#include "platform/memory_limits.hpp"

#include <cstdlib>

int main(int argc, char** argv) {
    if (const char* bytes = std::getenv("PHI_TEST_RAM_AND_SWAP")) {
        phi::platform::fakeRamAndSwap(std::strtoull(bytes, nullptr, 10));
    }
    return phi::runProcess(argc, argv);
}
