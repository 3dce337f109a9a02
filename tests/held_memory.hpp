// A process of its own that holds memory in a cgroup beside the program under test: what the
// memory-limit tests start as the others the program must leave alive.
#pragma once

#include <fstream>
#include <string>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace phi {

// A process of its own in a cgroup, holding memory it has written until it is let go; it then
// checks that its memory still holds what it wrote.
class HeldMemory {
public:
    HeldMemory(const std::string& procsFile, unsigned long bytes) {
        int go[2];
        int ready[2];
        if (::pipe(go) != 0 || ::pipe(ready) != 0) {
            return;
        }
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(go[1]);
            ::close(ready[0]);
            hold(go[0], ready[1], bytes);
        }
        ::close(go[0]);
        ::close(ready[1]);
        letGo_ = go[1];
        if (pid < 0) {
            ::close(ready[0]);
            return;
        }
        pid_ = pid;
        // Moved into the cgroup before it touches its memory, so that the memory is charged there.
        std::ofstream(procsFile) << pid << "\n";
        char byte = 'g';
        holding_ = ::write(letGo_, &byte, 1) == 1 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~HeldMemory() { static_cast<void>(release()); }
    HeldMemory(const HeldMemory&) = delete;
    HeldMemory& operator=(const HeldMemory&) = delete;

    /// Whether it took and wrote all its memory.
    bool holding() const { return holding_; }

    /// Whether it has not ended (the OOM killer would have ended it by SIGKILL).
    bool stillAlive() const {
        int status = 0;
        return pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == 0;
    }

    /// Lets it go and waits for it: true when it found its memory intact and exited by itself.
    bool release() {
        if (letGo_ >= 0) {
            ::close(letGo_);
            letGo_ = -1;
        }
        if (pid_ <= 0) {
            return false;
        }
        int status = 0;
        const pid_t ended = ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return ended > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    // The child: system calls only, since it was forked from a process that may have had threads.
    [[noreturn]] static void hold(int go, int ready, unsigned long bytes) {
        char byte = 0;
        if (::read(go, &byte, 1) != 1) {
            ::_exit(3);
        }
        void* block =
            ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) {
            ::_exit(4);
        }
        auto* bytesHeld = static_cast<unsigned char*>(block);
        for (unsigned long at = 0; at < bytes; ++at) {
            bytesHeld[at] = static_cast<unsigned char>(at * 7 + 1);
        }
        if (::write(ready, &byte, 1) != 1) {
            ::_exit(5);
        }
        while (::read(go, &byte, 1) > 0) {
        }
        for (unsigned long at = 0; at < bytes; ++at) {
            if (bytesHeld[at] != static_cast<unsigned char>(at * 7 + 1)) {
                ::_exit(6);
            }
        }
        ::_exit(0);
    }

    pid_t pid_ = -1;
    int letGo_ = -1;
    bool holding_ = false;
};

} // namespace phi
