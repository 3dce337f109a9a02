// The memory limits on Linux: getrlimit, /proc/self/statm, /proc/self/cgroup with the cgroup
// file systems, sysinfo. Read with fixed buffers, so that reading them needs no memory.
#include "platform/memory_limits.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/sysinfo.h>
#endif

namespace phi::platform {

namespace {

// Zero stands for "no fake set". The value guards no other data, so relaxed loads and stores are
// enough.
std::atomic<std::uint64_t> fakedRamAndSwap{0};

// The file's first bytes, as many as fit; empty when it cannot be read.
std::string_view readSmallFile(const char* path, char* buffer, std::size_t size) noexcept {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    // One read may return fewer bytes than asked for, so reading goes on until end of file, an
    // error or a full buffer. An error after some bytes keeps those bytes.
    std::size_t used = 0;
    while (used < size) {
        const ssize_t got = ::read(fd, buffer + used, size - used);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        used += static_cast<std::size_t>(got);
    }
    ::close(fd);
    // The view points into the caller's buffer and has no terminating zero. A length equal to
    // `size` means that the file may go on.
    return {buffer, used};
}

// Parsing stops at the first character that is no digit: "4096\n" gives 4096. Text without a
// leading number, such as cgroup v2's "max", gives nothing, as do empty input and a number beyond
// 64 bits.
std::optional<std::uint64_t> leadingNumber(std::string_view text) noexcept {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) {
        return std::nullopt;
    }
    return value;
}

// Values this large are how cgroup v1 writes "no limit" (the largest page multiple below 2^63).
constexpr std::uint64_t noLimitAbove = std::uint64_t{1} << 62;

// A path built in a fixed buffer: folder, cgroup path, file name.
class CgroupFile {
public:
    bool set(std::string_view folder, std::string_view path, std::string_view file) noexcept {
        const std::size_t length = folder.size() + path.size() + 1 + file.size();
        // The length includes the slash but not the terminating zero, hence >=. "/sys/fs/cgroup",
        // "/a" and "memory.max" make 14 + 2 + 1 + 10 = 27 characters and take 28 bytes. After a
        // refusal the text is not set and must not be read.
        if (length >= sizeof text_) {
            return false;
        }
        char* end = std::copy(folder.begin(), folder.end(), text_);
        end = std::copy(path.begin(), path.end(), end);
        *end++ = '/';
        end = std::copy(file.begin(), file.end(), end);
        *end = '\0';
        return true;
    }
    const char* text() const noexcept { return text_; }

private:
    char text_[4096 + 256];
};

// The least limit in `file` of the cgroup at `path` below `folder` and of its ancestors.
std::optional<std::uint64_t> leastOnPath(std::string_view folder, std::string_view path,
                                         std::string_view file) noexcept {
    std::optional<std::uint64_t> least;
    for (;;) {
        // Without its trailing slashes the root path "/" becomes empty, so the root's file is read
        // once and ends the loop.
        while (!path.empty() && path.back() == '/') {
            path.remove_suffix(1);
        }
        CgroupFile limitFile;
        char buffer[64];
        // A path too long for the buffer skips only this level; its shorter ancestors are still
        // tried.
        if (limitFile.set(folder, path, file)) {
            const std::optional<std::uint64_t> limit =
                leadingNumber(readSmallFile(limitFile.text(), buffer, sizeof buffer));
            if (limit && *limit < noLimitAbove) {
                least = least ? std::min(*least, *limit) : *limit;
            }
        }
        // Tested after the read, so that the root of the hierarchy counts too: "/a/b" reads the
        // files of "/a/b", "/a" and the root.
        if (path.empty()) {
            return least;
        }
        path = path.substr(0, path.rfind('/'));
    }
}

bool namesMemoryController(std::string_view controllers) noexcept {
    while (!controllers.empty()) {
        const std::size_t comma = std::min(controllers.find(','), controllers.size());
        // Whole names are compared: "cpu,memory" matches in its second round, while a longer name
        // that merely contains "memory" does not.
        if (controllers.substr(0, comma) == "memory") {
            return true;
        }
        // The last name has no comma after it; the minimum keeps the removal within the view.
        controllers.remove_prefix(std::min(comma + 1, controllers.size()));
    }
    return false;
}

std::optional<std::uint64_t> addressSpaceInUse() noexcept {
    char buffer[256];
    const std::optional<std::uint64_t> pages =
        leadingNumber(readSmallFile("/proc/self/statm", buffer, sizeof buffer));
    if (!pages) {
        return std::nullopt;
    }
    // The first field of statm is the total program size in pages: 1000 pages of 4096 bytes give
    // 4096000.
    return *pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

} // namespace

// Combines the limits of all matching hierarchies by taking the least; empty when none of them
// sets one.
std::optional<std::uint64_t> cgroupMemoryLimit(std::string_view ownCgroups,
                                               std::string_view mountFolder) noexcept {
    std::optional<std::uint64_t> least;
    const auto bound = [&](std::optional<std::uint64_t> limit) {
        if (limit) {
            least = least ? std::min(*least, *limit) : *limit;
        }
    };
    // Lines of "hierarchy:controllers:path"; hierarchy 0 with no controllers is cgroup v2.
    while (!ownCgroups.empty()) {
        const std::size_t end = std::min(ownCgroups.find('\n'), ownCgroups.size());
        const std::string_view line = ownCgroups.substr(0, end);
        ownCgroups.remove_prefix(std::min(end + 1, ownCgroups.size()));
        const std::size_t first = line.find(':');
        // Only the first two colons split the line, so a path may contain more. "4:memory:/a" has
        // them at 1 and 8, which gives "memory" and "/a".
        const std::size_t second = first == line.npos ? line.npos : line.find(':', first + 1);
        if (second == line.npos) {
            continue;
        }
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string_view path = line.substr(second + 1);
        if (line.substr(0, first) == "0" && controllers.empty()) {
            bound(leastOnPath(mountFolder, path, "memory.max"));
        } else if (namesMemoryController(controllers)) {
            // In v1 the memory controller has its own tree, so "memory" is appended to the mount
            // folder before the walk.
            CgroupFile folder;
            if (folder.set(mountFolder, "", "memory")) {
                bound(leastOnPath(folder.text(), path, "memory.limit_in_bytes"));
            }
        }
    }
    return least;
}

MemoryLimits readMemoryLimits() noexcept {
    MemoryLimits limits;
    rlimit addressSpace{};
    if (::getrlimit(RLIMIT_AS, &addressSpace) == 0 && addressSpace.rlim_cur != RLIM_INFINITY) {
        limits.addressSpace = addressSpace.rlim_cur;
        // Usage that cannot be read counts as zero; the limit itself still stands.
        limits.addressSpaceInUse = addressSpaceInUse().value_or(0);
    }
    char ownCgroups[8192];
    std::string_view lines = readSmallFile("/proc/self/cgroup", ownCgroups, sizeof ownCgroups);
    // A full buffer may end in the middle of a line, so only complete lines are kept. With no
    // newline at all, npos + 1 wraps to 0 and nothing is left.
    if (lines.size() == sizeof ownCgroups) {
        lines = lines.substr(0, lines.rfind('\n') + 1); // no path cut short
    }
    limits.cgroup = cgroupMemoryLimit(lines, "/sys/fs/cgroup");
#if defined(__linux__)
    struct sysinfo machine {};
    // sysinfo counts in units of mem_unit bytes; the sum is widened to 64 bits before it is
    // multiplied.
    if (::sysinfo(&machine) == 0) {
        limits.ramAndSwap =
            (std::uint64_t{machine.totalram} + machine.totalswap) * machine.mem_unit;
    }
#endif
    // Comes last so that it replaces the machine's real figure; the address-space and cgroup
    // limits stay real.
    if (const std::uint64_t faked = fakedRamAndSwap.load(std::memory_order_relaxed); faked != 0) {
        limits.ramAndSwap = faked;
    }
    return limits;
}

// Affects later calls of readMemoryLimits; passing 0 brings the real figure back.
void fakeRamAndSwap(std::uint64_t bytes) noexcept {
    fakedRamAndSwap.store(bytes, std::memory_order_relaxed);
}

} // namespace phi::platform
