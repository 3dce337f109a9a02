// A memory cgroup made for a test below the test's own, in which a child can be started, with
// groups nested in it: what the memory-limit tests share.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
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
        version1_ = limitFile == "memory.limit_in_bytes";
    }
    /// A group nested in `parent` (which must have been made), limited where `limit` is not 0.
    MemoryCgroup(const MemoryCgroup& parent, const std::string& name, unsigned long limit = 0)
        : folder_(parent.folder_ + "/" + name), version1_(parent.version1_) {
        if (::mkdir(folder_.c_str(), 0755) != 0) {
            whyNot_ = "cannot make " + folder_ + ": " + std::strerror(errno);
            folder_.clear();
            return;
        }
        if (limit != 0) {
            std::ofstream(folder_ + "/" + (version1_ ? "memory.limit_in_bytes" : "memory.max"))
                << limit << "\n";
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

    /// The bytes the group's processes are charged for now (0 when it cannot be read).
    std::uint64_t usage() const {
        std::ifstream file(folder_ + (version1_ ? "/memory.usage_in_bytes" : "/memory.current"));
        std::uint64_t bytes = 0;
        return file >> bytes ? bytes : 0;
    }

    /// How many processes the kernel's OOM killer has ended in the group and below it.
    std::uint64_t oomKills() const {
        std::ifstream file(folder_ + (version1_ ? "/memory.oom_control" : "/memory.events"));
        std::string key;
        std::uint64_t count = 0;
        while (file >> key >> count) {
            if (key == "oom_kill") {
                return count;
            }
        }
        return 0;
    }

    /// Turns the group's OOM killer off (cgroup v1): a process that reaches the limit then waits
    /// for memory instead of being killed. False where that cannot be set.
    bool setOomKiller(bool on) const {
        if (!version1_) {
            return false;
        }
        std::ofstream(folder_ + "/memory.oom_control") << (on ? 0 : 1) << "\n";
        std::ifstream file(folder_ + "/memory.oom_control");
        std::string key;
        int off = -1;
        return file >> key >> off && key == "oom_kill_disable" && off == (on ? 0 : 1);
    }

    const std::string& folder() const { return folder_; }

    /// Empty when no cgroup could be made; whyNot() then says why.
    const std::string& procsFile() const { return procsFile_; }
    const std::string& whyNot() const { return whyNot_; }

private:
    std::string folder_;
    std::string procsFile_;
    std::string whyNot_;
    bool version1_ = false;
};

// A group nested in another through folders of 250 bytes until its absolute path is longer than
// `pathBytes`, made and removed one folder at a time (mkdirat, unlinkat), since the system opens
// no path that long whole; limited to `limit` at the deepest.
class DeeplyNestedCgroup {
public:
    DeeplyNestedCgroup(const MemoryCgroup& outer, std::size_t pathBytes, unsigned long limit) {
        folders_.push_back(::open(outer.folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        for (std::size_t length = outer.folder().size(); length <= pathBytes;
             length += name_.size() + 1) {
            if (folders_.back() < 0 || ::mkdirat(folders_.back(), name_.c_str(), 0755) != 0) {
                return;
            }
            folders_.push_back(
                ::openat(folders_.back(), name_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        }
        const int limitFile = ::openat(folders_.back(), "memory.limit_in_bytes", O_WRONLY);
        const std::string text = std::to_string(limit) + "\n";
        const bool limited = limitFile >= 0 && ::write(limitFile, text.data(), text.size()) ==
                                                   static_cast<ssize_t>(text.size());
        if (limitFile >= 0) {
            ::close(limitFile);
        }
        if (limited) {
            procs_ = ::openat(folders_.back(), "cgroup.procs", O_WRONLY | O_CLOEXEC);
        }
    }
    ~DeeplyNestedCgroup() {
        if (procs_ >= 0) {
            ::close(procs_);
        }
        for (std::size_t level = folders_.size() - 1; level > 0; --level) {
            if (folders_[level] >= 0) {
                ::close(folders_[level]);
            }
            ::unlinkat(folders_[level - 1], name_.c_str(), AT_REMOVEDIR);
        }
        if (folders_.front() >= 0) {
            ::close(folders_.front());
        }
    }
    DeeplyNestedCgroup(const DeeplyNestedCgroup&) = delete;
    DeeplyNestedCgroup& operator=(const DeeplyNestedCgroup&) = delete;

    /// Open on the deepest group's cgroup.procs; -1 when the groups could not be made.
    int procsDescriptor() const { return procs_; }

private:
    const std::string name_ = std::string(250, 'd');
    std::vector<int> folders_;
    int procs_ = -1;
};

} // namespace phi
