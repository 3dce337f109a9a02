// The one-argument command written the plain way, for comparison only: Euclid's loop, a
// std::vector grown by push_back, and one printf per element into a 16384-byte stdio buffer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

std::uint64_t euclid(std::uint64_t a, std::uint64_t b) {
    while (b != 0) {
        const std::uint64_t t = b;
        b = a % b;
        a = t;
    }
    return a;
}

} // namespace

// Takes one decimal argument, which it trusts to be valid.
int main(int argc, char** argv) {
    if (argc != 2) {
        return 0;
    }
    static char buffer[16384];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    const std::uint64_t n = std::strtoull(argv[1], nullptr, 10);
    std::vector<std::int32_t> list;
    for (std::int32_t k = 1; static_cast<std::uint64_t>(k) <= n; ++k) {
        if (euclid(static_cast<std::uint64_t>(k), n) == 1) {
            list.push_back(k);
        }
        if (k == 2147483647) {
            break;
        }
    }
    std::printf("phi: %zu   [", list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::printf(i == 0 ? "%d" : ", %d", list[i]);
    }
    std::printf("]\n");
    return std::fflush(stdout) == 0 ? 0 : 1;
}
