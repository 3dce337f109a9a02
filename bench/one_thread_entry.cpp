// phi with its scan held to one thread: what bench/compare sets the program against.
#include "app/process_frame.hpp"
#include "numtheory/coprimes_up_to.hpp"

int main(int argc, char** argv) {
    phi::limitCoprimeScanThreads(1);
    return phi::runProcess(argc, argv);
}
