// The memory limits on Linux: getrlimit, /proc/self/statm, /proc/self/cgroup with the cgroup
// file systems, /proc/meminfo, sysinfo. Read with fixed buffers, so that reading them needs no
// memory, and (but for a cgroup nested past PATH_MAX) one file descriptor at a time.
#include "platform/memory/memory_limits.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/sysinfo.h>
#endif

namespace phi::platform {

namespace {

std::atomic<std::uint64_t> fakedRamAndSwap{0};
std::atomic<const char*> machineMemoryFile{"/proc/meminfo"};

// A file opened for reading, closed again when it goes out of scope.
class OpenFile {
public:
    OpenFile() noexcept : fd_(-1) {} // no file
    explicit OpenFile(const char* path, int flags = 0) noexcept
        : fd_(::open(path, O_RDONLY | O_CLOEXEC | flags)) {}
    /// `name` in the folder open as `folder`.
    OpenFile(const OpenFile& folder, const char* name, int flags = 0) noexcept
        : fd_(::openat(folder.fd_, name, O_RDONLY | O_CLOEXEC | flags)) {}
    ~OpenFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    OpenFile& operator=(OpenFile&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }

    bool isOpen() const noexcept { return fd_ >= 0; }
    int descriptor() const noexcept { return fd_; }

    // Fills the buffer as far as the file goes; the bytes read, 0 at its end or on an error.
    std::size_t read(char* buffer, std::size_t size) noexcept {
        std::size_t used = 0;
        while (used < size) {
            const ssize_t got = ::read(fd_, buffer + used, size - used);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            used += static_cast<std::size_t>(got);
        }
        return used;
    }

private:
    int fd_;
};

// The file's first bytes, as many as fit; empty when it cannot be read.
std::string_view readSmallFile(OpenFile&& file, char* buffer, std::size_t size) noexcept {
    return file.isOpen() ? std::string_view(buffer, file.read(buffer, size)) : std::string_view();
}

std::string_view readSmallFile(const char* path, char* buffer, std::size_t size) noexcept {
    return readSmallFile(OpenFile(path), buffer, size);
}

std::optional<std::uint64_t> leadingNumber(std::string_view text) noexcept {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) {
        return std::nullopt;
    }
    return value;
}

// Calls `visit` with each line of the file, until it returns true; false when the file cannot be
// opened. The file is read through a small buffer, since memory.stat can be several kilobytes
// long; a line longer than the buffer is skipped.
template <typename Visit> bool forEachLine(OpenFile&& file, Visit&& visit) noexcept {
    if (!file.isOpen()) {
        return false;
    }
    char buffer[512];
    std::size_t kept = 0;  // the start of an unfinished line, moved to the buffer's front
    bool skipping = false; // inside a line too long for the buffer
    for (;;) {
        const std::size_t got = file.read(buffer + kept, sizeof buffer - kept);
        const bool atEnd = got == 0;
        std::string_view text(buffer, kept + got);
        while (!text.empty()) {
            std::size_t end = text.find('\n');
            if (end == text.npos && !atEnd) {
                break;
            }
            end = std::min(end, text.size());
            const std::string_view line = text.substr(0, end);
            text.remove_prefix(std::min(end + 1, text.size()));
            if (!skipping && visit(line)) {
                return true;
            }
            skipping = false;
        }
        if (atEnd) {
            return true;
        }
        if (text.size() == sizeof buffer) {
            skipping = true; // the rest of this line is of no use
            kept = 0;
        } else {
            kept = text.size();
            std::memmove(buffer, text.data(), kept);
        }
    }
}

// The number after `key` when the line starts with it and then a blank or a colon, as in
// memory.stat and /proc/meminfo.
std::optional<std::uint64_t> valueAfter(std::string_view line, std::string_view key) noexcept {
    if (line.size() <= key.size() || line.substr(0, key.size()) != key ||
        (line[key.size()] != ' ' && line[key.size()] != ':')) {
        return std::nullopt;
    }
    line.remove_prefix(key.size() + 1);
    while (!line.empty() && line.front() == ' ') {
        line.remove_prefix(1);
    }
    return leadingNumber(line);
}

// Values this large are how cgroup v1 writes "no limit" (the largest page multiple below 2^63).
constexpr std::uint64_t noLimitAbove = std::uint64_t{1} << 62;

// The most a path given to a system call can take, its terminating zero included.
constexpr std::size_t pathMax = 4096; // PATH_MAX

// A file name or a path joined from pieces, with the terminating zero that the system calls
// need; false when it is too long for them.
class FileName {
public:
    bool set(std::initializer_list<std::string_view> pieces) noexcept {
        std::size_t length = 0;
        for (const std::string_view piece : pieces) {
            length += piece.size();
        }
        if (length >= sizeof text_) {
            return false;
        }
        char* end = text_;
        for (const std::string_view piece : pieces) {
            end = std::copy(piece.begin(), piece.end(), end);
        }
        *end = '\0';
        return true;
    }
    const char* text() const noexcept { return text_; }

private:
    char text_[pathMax];
};

// The names of one cgroup version's files: the limit, the usage, and the key in memory.stat of
// the page cache the kernel reclaims first, counted for the cgroup and all below it.
struct CgroupFiles {
    std::string_view limit;
    std::string_view usage;
    std::string_view reclaimable;
};
constexpr CgroupFiles versionOne{"memory.limit_in_bytes", "memory.usage_in_bytes",
                                 "total_inactive_file"};
constexpr CgroupFiles versionTwo{"memory.max", "memory.current", "inactive_file"};
constexpr std::string_view statName = "memory.stat";

// A cgroup's folder, for opening the files in it: by its path (the mount folder joined with a
// part of the cgroup path), each file with one open, so that reading them takes one descriptor
// at a time; or held open, each file opened relative to it, where the path is too long to open.
class CgroupFolder {
public:
    CgroupFolder(std::string_view mount, std::string_view path) noexcept
        : mount_(mount), path_(path) {}
    CgroupFolder(const OpenFile& held) noexcept : held_(&held) {}

    OpenFile open(std::string_view name) const noexcept {
        FileName file;
        if (held_ != nullptr) {
            if (!file.set({name})) {
                return OpenFile();
            }
            return OpenFile(*held_, file.text());
        }
        if (!file.set({mount_, path_, "/", name})) {
            return OpenFile();
        }
        return OpenFile(file.text());
    }

private:
    const OpenFile* held_ = nullptr;
    std::string_view mount_;
    std::string_view path_;
};

// What the cgroup in `folder` leaves for this process when it has a limit: the limit less what
// the cgroup uses beyond this process's own `ownBytes` and its reclaimable page cache. Where its
// usage cannot be read, the whole limit.
std::optional<std::uint64_t> roomOf(const CgroupFolder& folder, const CgroupFiles& files,
                                    std::uint64_t ownBytes) noexcept {
    char buffer[64];
    const std::optional<std::uint64_t> limit =
        leadingNumber(readSmallFile(folder.open(files.limit), buffer, sizeof buffer));
    if (!limit || *limit >= noLimitAbove) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> usage =
        leadingNumber(readSmallFile(folder.open(files.usage), buffer, sizeof buffer));
    std::optional<std::uint64_t> reclaimable;
    if (usage) {
        forEachLine(folder.open(statName), [&](std::string_view line) {
            reclaimable = valueAfter(line, files.reclaimable);
            return reclaimable.has_value();
        });
    }
    if (!reclaimable) {
        return limit; // without both, usage would count page cache the kernel can take back
    }
    const std::uint64_t notOthers = *reclaimable + ownBytes;
    const std::uint64_t others = *usage > notOthers ? *usage - notOthers : 0;
    return *limit > others ? *limit - others : 0;
}

// The kernel shows at most PATH_MAX - 1 bytes of a cgroup's path in /proc/self/cgroup, and cuts
// a longer one short there (or fails to show it at all).
constexpr std::size_t longestShownPath = 4095;

// Bounds `least` with the room the cgroup in `folder` leaves.
void boundWithRoomOf(const CgroupFolder& folder, const CgroupFiles& files, std::uint64_t ownBytes,
                     std::optional<std::uint64_t>& least) noexcept {
    if (const std::optional<std::uint64_t> room = roomOf(folder, files, ownBytes)) {
        least = least ? std::min(*least, *room) : *room;
    }
}

#if defined(__linux__)

// Whether this process is one of those the cgroup open as `level` holds.
bool holdsThisProcess(const OpenFile& level) noexcept {
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, ::getpid());
    const std::string_view own(digits,
                               error == std::errc() ? static_cast<std::size_t>(end - digits) : 0);
    bool found = false;
    forEachLine(OpenFile(level, "cgroup.procs"), [&](std::string_view line) {
        found = line == own;
        return found;
    });
    return found;
}

// Where the path was cut short: searches the cgroups below the one open as `level` whose names
// begin with `namePrefix` (the cut component), and those below them, for the one that holds this
// process, and bounds `least` with the room of each cgroup on the way down to it. A path that
// long is a rare one, and the groups below its cut are few. True when found.
bool searchBelow(const OpenFile& level, std::string_view namePrefix, unsigned depth,
                 const CgroupFiles& files, std::uint64_t ownBytes,
                 std::optional<std::uint64_t>& least) noexcept {
    constexpr unsigned deepestSearch = 64; // folders below the cut; each frame takes 600 bytes
    if (depth >= deepestSearch) {
        return false;
    }
    OpenFile listing(level, ".", O_DIRECTORY);
    alignas(dirent64) char entries[512];
    for (;;) {
        const ssize_t got = ::getdents64(listing.descriptor(), entries, sizeof entries);
        if (got <= 0) {
            return false;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            const std::string_view name(entry->d_name);
            if (entry->d_type != DT_DIR || name == "." || name == ".." ||
                name.substr(0, namePrefix.size()) != namePrefix) {
                continue;
            }
            const OpenFile below(level, entry->d_name, O_DIRECTORY);
            if (below.isOpen() && (holdsThisProcess(below) ||
                                   searchBelow(below, {}, depth + 1, files, ownBytes, least))) {
                boundWithRoomOf(below, files, ownBytes, least);
                return true;
            }
        }
    }
}

#endif

// The next folder's name in `path`, taken off its front with the slashes before it; empty at
// its end.
std::string_view nextComponent(std::string_view& path) noexcept {
    while (!path.empty() && path.front() == '/') {
        path.remove_prefix(1);
    }
    const std::string_view component = path.substr(0, path.find('/'));
    path.remove_prefix(component.size());
    return component;
}

// The least room any limited cgroup on the path from the root at `folder` down to `path` leaves.
// Where the path of each level's files fits in PATH_MAX, they are opened by it, one descriptor
// at a time: a process with a single descriptor free reads its limits all the same. A longer
// path is followed one folder at a time, each held open while its files are opened relative to
// it (openat), so that a cgroup nested deeper than that is read too; where the kernel cut the
// path short, the cgroup is searched for below the cut.
std::optional<std::uint64_t> leastOnPath(std::string_view folder, std::string_view path,
                                         const CgroupFiles& files,
                                         std::uint64_t ownBytes) noexcept {
    std::optional<std::uint64_t> least;
    const std::size_t longestName =
        std::max({files.limit.size(), files.usage.size(), statName.size()});
    if (folder.size() + path.size() + 1 + longestName < pathMax) {
        for (std::string_view rest = path;;) {
            boundWithRoomOf(CgroupFolder(folder, path.substr(0, path.size() - rest.size())), files,
                            ownBytes, least);
            if (nextComponent(rest).empty()) {
                return least;
            }
        }
    }
    [[maybe_unused]] const bool cutShort = path.size() >= longestShownPath;
    FileName root;
    if (!root.set({folder})) {
        return least;
    }
    OpenFile level(root.text(), O_DIRECTORY);
    while (level.isOpen()) {
        boundWithRoomOf(level, files, ownBytes, least);
        const std::string_view component = nextComponent(path);
        FileName name;
        if (component.empty() || !name.set({component})) {
            break;
        }
#if defined(__linux__)
        if (cutShort && path.empty()) {
            searchBelow(level, component, 0, files, ownBytes, least);
            break;
        }
#endif
        level = OpenFile(level, name.text(), O_DIRECTORY);
    }
    return least;
}

bool namesMemoryController(std::string_view controllers) noexcept {
    while (!controllers.empty()) {
        const std::size_t comma = std::min(controllers.find(','), controllers.size());
        if (controllers.substr(0, comma) == "memory") {
            return true;
        }
        controllers.remove_prefix(std::min(comma + 1, controllers.size()));
    }
    return false;
}

// The process's mapped memory and its resident anonymous memory (statm's size, and its resident
// pages less the shared ones: those of files and of shared memory), in bytes.
struct OwnMemory {
    std::uint64_t mapped;
    std::uint64_t anonymousResident;
};

std::optional<OwnMemory> ownMemory() noexcept {
    char buffer[256];
    std::string_view text = readSmallFile("/proc/self/statm", buffer, sizeof buffer);
    std::uint64_t pages[3]{};
    for (std::uint64_t& field : pages) {
        while (!text.empty() && text.front() == ' ') {
            text.remove_prefix(1);
        }
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), field);
        if (error != std::errc() || end == text.data()) {
            return std::nullopt;
        }
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    }
    const auto pageBytes = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    return OwnMemory{pages[0] * pageBytes, (pages[1] - std::min(pages[1], pages[2])) * pageBytes};
}

} // namespace

std::optional<std::uint64_t> cgroupMemoryRoom(std::string_view ownCgroups,
                                              std::string_view mountFolder,
                                              std::uint64_t ownBytes) noexcept {
    std::optional<std::uint64_t> least;
    const auto bound = [&](std::optional<std::uint64_t> room) {
        if (room) {
            least = least ? std::min(*least, *room) : *room;
        }
    };
    // Lines of "hierarchy:controllers:path"; hierarchy 0 with no controllers is cgroup v2.
    while (!ownCgroups.empty()) {
        const std::size_t end = std::min(ownCgroups.find('\n'), ownCgroups.size());
        const std::string_view line = ownCgroups.substr(0, end);
        ownCgroups.remove_prefix(std::min(end + 1, ownCgroups.size()));
        const std::size_t first = line.find(':');
        const std::size_t second = first == line.npos ? line.npos : line.find(':', first + 1);
        if (second == line.npos) {
            continue;
        }
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string_view path = line.substr(second + 1);
        if (line.substr(0, first) == "0" && controllers.empty()) {
            bound(leastOnPath(mountFolder, path, versionTwo, ownBytes));
        } else if (namesMemoryController(controllers)) {
            FileName folder;
            if (folder.set({mountFolder, "/memory"})) {
                bound(leastOnPath(folder.text(), path, versionOne, ownBytes));
            }
        }
    }
    return least;
}

std::optional<std::uint64_t> machineMemoryRoom(const char* memoryFile,
                                               std::optional<std::uint64_t> ramAndSwap,
                                               std::uint64_t ownBytes) noexcept {
    std::optional<std::uint64_t> available;
    std::optional<std::uint64_t> freeSwap;
    forEachLine(OpenFile(memoryFile), [&](std::string_view line) {
        if (!available) {
            available = valueAfter(line, "MemAvailable");
        }
        if (!freeSwap) {
            freeSwap = valueAfter(line, "SwapFree");
        }
        return available && freeSwap;
    });
    if (!available || !freeSwap) {
        return ramAndSwap;
    }
    constexpr std::uint64_t kiB = 1024; // the file's unit
    const std::uint64_t room = (*available + *freeSwap) * kiB + ownBytes;
    return ramAndSwap ? std::min(room, *ramAndSwap) : room;
}

MemoryLimits readMemoryLimits(std::uint64_t blockBytes) noexcept {
    MemoryLimits limits;
    const std::optional<OwnMemory> own = ownMemory();
    // Its own are the blocks, as far as they are resident: what else it holds (a sanitizer's
    // shadow memory, say) takes room like anyone else's. Without its own figures, the blocks.
    const std::uint64_t ownBytes = own ? std::min(own->anonymousResident, blockBytes) : blockBytes;
    rlimit addressSpace{};
    if (::getrlimit(RLIMIT_AS, &addressSpace) == 0 && addressSpace.rlim_cur != RLIM_INFINITY) {
        limits.addressSpace = addressSpace.rlim_cur;
        limits.addressSpaceInUse = own ? own->mapped : 0;
    }
    // A process of 32-bit pointers addresses 4 GiB at most, whatever its limit, however much
    // memory the machine has (under a 32-bit kernel 3 GiB, and the kernel refuses the rest).
    // More than that mapped is not its own figure but that of an emulator running it (qemu-user
    // reserves the whole guest address space): there the emulator refuses the mappings itself.
    constexpr std::uint64_t addressable = std::uint64_t{UINTPTR_MAX} + 1; // 0 with 64-bit pointers
    const std::uint64_t mapped = own ? own->mapped : 0;
    if (addressable != 0 && mapped < addressable &&
        (!limits.addressSpace || *limits.addressSpace > addressable)) {
        limits.addressSpace = addressable;
        limits.addressSpaceInUse = mapped;
    }
    char ownCgroups[8192];
    std::string_view lines = readSmallFile("/proc/self/cgroup", ownCgroups, sizeof ownCgroups);
    if (lines.size() == sizeof ownCgroups) {
        lines = lines.substr(0, lines.rfind('\n') + 1); // no path cut short
    }
    limits.cgroup = cgroupMemoryRoom(lines, "/sys/fs/cgroup", ownBytes);
    std::optional<std::uint64_t> ramAndSwap;
#if defined(__linux__)
    struct sysinfo machine {};
    if (::sysinfo(&machine) == 0) {
        ramAndSwap = (std::uint64_t{machine.totalram} + machine.totalswap) * machine.mem_unit;
    }
#endif
    if (const std::uint64_t faked = fakedRamAndSwap.load(std::memory_order_relaxed); faked != 0) {
        ramAndSwap = faked;
    }
    limits.machine =
        machineMemoryRoom(machineMemoryFile.load(std::memory_order_relaxed), ramAndSwap, ownBytes);
    return limits;
}

void fakeRamAndSwap(std::uint64_t bytes) noexcept {
    fakedRamAndSwap.store(bytes, std::memory_order_relaxed);
}

void fakeMachineMemoryFile(const char* path) noexcept {
    machineMemoryFile.store(path, std::memory_order_relaxed);
}

} // namespace phi::platform
