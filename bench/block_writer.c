/* The floor that one write per 16384 bytes sets: writes the given number of 16384-byte blocks,
   and then the given number of bytes more, to standard output, and nothing else. */
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv) {
    static char block[16384];
    if (argc != 3) {
        return 2;
    }
    const long blocks = atol(argv[1]);
    const long rest = atol(argv[2]);
    for (long i = 0; i < blocks; ++i) {
        if (write(1, block, sizeof block) != (ssize_t)sizeof block) {
            return 1;
        }
    }
    return rest > 0 && write(1, block, (size_t)rest) != (ssize_t)rest;
}
