// A memory cgroup made for a test below the test's own, in which a child can be started: what
// the memory-limit tests share.
#pragma once

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace phi {

// A memory cgroup below the test's own (v1 memory controller, or v2 where the memory controller
// is enabled for its children), removed again when the test ends.
class MemoryCgroup {
public:
    explicit MemoryCgroup(unsigned long limit) {
        std::ifstream own("/proc/self/cgroup");
        std::string line;
        std::string folder;
        std::string limitFile;
        while (std::getline(own, line)) {
            const std::size_t first = line.find(':');
            const std::size_t second = line.find(':', first + 1);
            if (first == line.npos || second == line.npos) {
                continue;
            }
            const std::string controllers = "," + line.substr(first + 1, second - first - 1) + ",";
            const std::string path = line.substr(second + 1);
            if (controllers.find(",memory,") != std::string::npos) {
                folder = "/sys/fs/cgroup/memory" + path;
                limitFile = "memory.limit_in_bytes";
                break;
            }
            if (line.compare(0, first, "0") == 0 && controllers == ",,") {
                folder = "/sys/fs/cgroup" + path;
                limitFile = "memory.max";
            }
        }
        if (folder.empty()) {
            whyNot_ = "no memory cgroup hierarchy in /proc/self/cgroup";
            return;
        }
        folder_ = folder + "/phi_test_" + std::to_string(::getpid());
        if (::mkdir(folder_.c_str(), 0755) != 0 && errno != EEXIST) {
            whyNot_ = "cannot make " + folder_ + ": " + std::strerror(errno);
            folder_.clear();
            return;
        }
        std::ofstream(folder_ + "/" + limitFile) << limit << "\n";
        std::ifstream written(folder_ + "/" + limitFile);
        unsigned long applied = 0;
        if (!(written >> applied) || applied != limit) {
            whyNot_ = "cannot set " + folder_ + "/" + limitFile + " (no memory controller there)";
            return;
        }
        procsFile_ = folder_ + "/cgroup.procs";
    }
    ~MemoryCgroup() {
        if (!folder_.empty()) {
            ::rmdir(folder_.c_str());
        }
    }
    MemoryCgroup(const MemoryCgroup&) = delete;
    MemoryCgroup& operator=(const MemoryCgroup&) = delete;

    /// Empty when no cgroup could be made; whyNot() then says why.
    const std::string& procsFile() const { return procsFile_; }
    const std::string& whyNot() const { return whyNot_; }

private:
    std::string folder_;
    std::string procsFile_;
    std::string whyNot_;
};

} // namespace phi
