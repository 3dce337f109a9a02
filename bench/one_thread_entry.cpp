// phi with its list built and its line formed on one thread: what bench/compare sets the program
// against.
#include "app/process_frame.hpp"
#include "numtheory/list/list_tuning.hpp"

int main(int argc, char** argv) {
    phi::ListTuning oneThread;
    oneThread.threadLimit = 1;
    phi::setListTuning(oneThread);
    return phi::runProcess(argc, argv);
}
