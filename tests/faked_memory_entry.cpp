// phi with a faked machine memory: the process entry of the tests' build of phi that reports
// PHI_TEST_RAM_AND_SWAP bytes (when set) as the machine's memory plus swap, and reads the file
// PHI_TEST_MEMINFO (when set) in place of /proc/meminfo, so that the memory budget's refusals can
// be tried without a machine that small or that busy.
#include "app/process_frame.hpp"
#include "platform/memory/memory_limits.hpp"

#include <cstdlib>

int main(int argc, char** argv) {
    if (const char* bytes = std::getenv("PHI_TEST_RAM_AND_SWAP")) {
        phi::platform::fakeRamAndSwap(std::strtoull(bytes, nullptr, 10));
    }
    if (const char* path = std::getenv("PHI_TEST_MEMINFO")) {
        phi::platform::fakeMachineMemoryFile(path);
    }
    return phi::runProcess(argc, argv);
}
