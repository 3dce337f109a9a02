// The process entry point.
#include "app/process_frame.hpp"

int main(int argc, char** argv) {
    return phi::runProcess(argc, argv);
}
